// One round of the store as the save tests run it: the file loaded, one gain changed,
// the gains saved when the store goes.
#ifndef TEST_SETTINGS_SAVE_ROUND_H
#define TEST_SETTINGS_SAVE_ROUND_H

#include "Preferences.h"

#include <string>
#include <vector>

inline const char* const kFile = "DSPPlugin_Equalizer.preferences";
// The bytes saved after a round over a file of nines.
inline const std::vector<unsigned char> kSaved{42, 9, 9, 9, 9, 9, 9, 9, 9, 9};

// Loads the folder's file, changes band 0 to 42 and saves at destruction; true when the
// file's band 1 was loaded as 9 (the old file was read).
inline bool LoadChangeAndSave(const std::string& folder) {
    Preferences prefs;
    prefs.Init(folder.c_str());
    bool loaded = prefs.gains[1].load() == 9;
    prefs.SetGain(0, 42);
    return loaded;
}

#endif
