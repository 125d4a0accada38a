// The equalizer: ten band filters per channel over 16-bit stereo frames.
#ifndef MY_PLUGIN_H
#define MY_PLUGIN_H

#include "DSPPlugin.h"
#include "FilterBankState.h"

#include <SupportDefs.h>

// The host contract fixes this name. The filter state and the gain factors (x1Left to
// y2Right, then gainFactor) follow the DSPPlugin part, as the filter bank's own struct.
class MyPlugin : public DSPPlugin, public FilterBankState {
public:
    // Host thread, from NewPlugin.
    explicit MyPlugin(PluginConstructorStruct* record);
    // Host thread: closes a live panel window and waits until it has gone.
    ~MyPlugin() override;

    // Host thread: accepts 44100 Hz stereo only; resets the filters, loads the gains.
    bool Init(int32 sampleRate, int16 channels, bool formatFlag) override;
    // Host thread: nothing to clean up.
    void Cleanup() override;
    // Host thread: shows the About alert and blocks until it is dismissed.
    bool About(bool query) override;
    // Host thread: opens the panel window or brings it forward.
    bool Prefs(bool query) override;
    // Host thread.
    uint32 GetFlags() override;
    // Audio thread: equalizes whole frames in place; never blocks or allocates.
    int32 Process(char* buffer, int32 count) override;
    // Host thread: nothing is buffered.
    void Flush() override;

    // Audio thread, from Process: reloads the gain factors after a change, also one
    // whose flag another plug-in object took.
    void UpdateGains();

    // The store's change count that gainFactor was loaded at.
    uint32 gainsLoadedAt;

private:
    void ResetFilters();
    void LoadGainFactors();
};

#endif
