// Stream acceptance, gain pick-up and buffer processing of the equalizer.

#include "Kernels.h"
#include "MyPlugin.h"
#include "Preferences.h"

#include <cstring>

namespace {

constexpr int32 kSampleRate = 44100;
constexpr int16 kChannels = 2;
constexpr float kGainDivisor = 100.0f;

// Chosen once, when the image is loaded, by what the processor has.
const KernelFunc gKernel = BestKernel().run;

} // namespace

void MyPlugin::ResetFilters() {
    for (float* state : {x1Left, x2Left, y1Left, y2Left, x1Right, x2Right, y1Right, y2Right})
        std::memset(state, 0, sizeof x1Left);
}

void MyPlugin::LoadGainFactors() {
    // The count first: a change that lands while the gains are read is loaded again at
    // the next call.
    gainsLoadedAt = ThePrefs.changeCount.load(std::memory_order_acquire);
    for (int i = 0; i < kBandCount; i++)
        gainFactor[i] = ThePrefs.gains[i].load(std::memory_order_relaxed) / kGainDivisor;
}

bool MyPlugin::Init(int32 sampleRate, int16 channels, bool formatFlag) {
    if (sampleRate != kSampleRate || channels != kChannels || formatFlag)
        return false;
    ResetFilters();
    LoadGainFactors();
    return true;
}

void MyPlugin::UpdateGains() {
    // The flag goes to whichever object asks first; the count tells the others. With
    // nothing changed this costs two relaxed loads.
    bool flagged = ThePrefs.PrefsChanged();
    if (flagged || ThePrefs.changeCount.load(std::memory_order_relaxed) != gainsLoadedAt)
        LoadGainFactors();
}

int32 MyPlugin::Process(char* buffer, int32 count) {
    UpdateGains();
    if (count < 4 || !buffer)
        return count; // no whole frame (or a negative count): nothing read or written
    gKernel(*this, buffer, static_cast<int32_t>(count / 4));
    return count;
}
