// The image-wide store of the ten band gains, its change flag and its settings file.
#ifndef PREFERENCES_H
#define PREFERENCES_H

#include "EqualizerBands.h"

#include <OS.h>

#include <atomic>
#include <mutex>
#include <string>

class Preferences {
public:
    static const char* kDefSettingsFolderName;

    // Runs when the image is loaded: no folder, gains 0, flag clear.
    Preferences();
    // Runs when the image is unloaded: saves the gains (only after an Init), then
    // deletes the semaphore.
    ~Preferences();

    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Called by each plug-in object's constructor, in the host's threads, possibly
    // several at once. Keeps a copy of the folder (null: the default folder) and loads
    // the settings file. Called again with the folder already held, it keeps the gains
    // in memory, since the file is only written at unload and would undo the user's
    // changes since.
    void Init(const char* folder);
    void SetDefData();

    // Panel thread: stores the gain, then advances the change count and raises the
    // change flag. A band above 9 is ignored.
    void SetGain(unsigned char band, signed char gain);
    // Audio thread: returns the change flag and leaves it clear. A true result
    // guarantees that the gains stored before the flag was raised are visible.
    bool PrefsChanged();

    // Any thread: writes "folder/fileName" into buffer (at least 256 bytes) and returns
    // it. A path that does not fit 255 characters yields an empty string.
    char* SettingsFileName(char* buffer, const char* fileName) const;

    std::atomic<bool> changed;
    std::atomic<int8> gains[kBandCount];
    const char* settingsFolder; // points into folderCopy, or null; written under initLock
    sem_id semaphore;
    // How many gains SetGain has stored, ever. Each plug-in object compares it with the
    // count it loaded its factors at, since the flag reaches only one of them. Stores
    // of gains before an increment are visible to an acquire load that sees it.
    std::atomic<uint32> changeCount;

private:
    // Callers hold initLock.
    char* ComposePath(char* buffer, const char* fileName) const;
    void Load();
    void Save() const;

    // Guards settingsFolder, folderCopy, initialised and the loading of the file.
    mutable std::mutex initLock;
    std::string folderCopy;
    bool initialised = false;
};

// The one store of the image, constructed at load and destroyed at unload.
extern Preferences ThePrefs;

#endif
