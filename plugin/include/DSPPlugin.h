// The host player's plug-in interface: the record it passes to NewPlugin and the
// abstract class it drives every plug-in through. A host includes this header alone;
// it spells its types in the platform's own fixed-width names from SupportDefs.h, as
// the plug-in's overrides do, so the two agree whatever the platform makes of int32.
#ifndef DSP_PLUGIN_H
#define DSP_PLUGIN_H

#include <SupportDefs.h>

// The host's record. The add-on writes addOnValue and reads settingsFolderPath;
// a host may keep further fields after these two.
struct PluginConstructorStruct {
    uint32 addOnValue;
    const char* settingsFolderPath; // folder of the plug-in's settings file, or null
};

// The virtual operations below are called by the host in this order of slots; the
// order is part of the interface.
class DSPPlugin {
public:
    virtual ~DSPPlugin() {}

    // Announces a stream; true when the plug-in accepts the format.
    virtual bool Init(int32 sampleRate, int16 channels, bool formatFlag) = 0;
    virtual void Cleanup() = 0;
    // Shows the plug-in's About box; with true, only asks whether there is one.
    virtual bool About(bool query) = 0;
    // Opens the plug-in's preferences; with true, only asks whether there are any.
    virtual bool Prefs(bool query) = 0;
    virtual uint32 GetFlags() = 0;
    // Processes count bytes of audio in place; returns the byte count.
    virtual int32 Process(char* buffer, int32 count) = 0;
    virtual void Flush() = 0;

    const char* shortName;
    const char* description;
    uint32 hostData;
    bool hostFlag;
};

// The image's one entry, found by the host under the symbol name "NewPlugin".
extern "C" {
typedef DSPPlugin* (*NewPluginFunc)(PluginConstructorStruct* record);
}

#endif
