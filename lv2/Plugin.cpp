// The LV2 entry: the stereo plug-in's descriptor and its callbacks over Equalizer, the
// mono one's over MonoEqualizer. The shared object exports lv2_descriptor alone.

#include "Equalizer.h"
#include "MonoEqualizer.h"

#include <lv2/core/lv2.h>

namespace {

constexpr char kUri[] = "https://example.org/lv2/graphical-equalizer";

// Instantiation thread (the host's, for that class of calls).
LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    return Equalizer::Create(rate);
}

// Audio thread (or the instantiation thread while the instance does not run).
void ConnectPort(LV2_Handle instance, uint32_t port, void* data) {
    static_cast<Equalizer*>(instance)->Connect(port, data);
}

// Instantiation thread.
void Activate(LV2_Handle instance) {
    static_cast<Equalizer*>(instance)->Activate();
}

// Audio thread.
void Run(LV2_Handle instance, uint32_t frameCount) {
    static_cast<Equalizer*>(instance)->Run(frameCount);
}

// Instantiation thread.
void Deactivate(LV2_Handle) {}

// Instantiation thread.
void Cleanup(LV2_Handle instance) {
    delete static_cast<Equalizer*>(instance);
}

// Any thread.
const void* ExtensionData(const char*) {
    return nullptr;
}

const LV2_Descriptor kDescriptor = {kUri, Instantiate, ConnectPort, Activate,
                                    Run,  Deactivate,  Cleanup,     ExtensionData};

constexpr char kMonoUri[] = "https://example.org/lv2/graphical-equalizer-mono";

// Instantiation thread.
LV2_Handle InstantiateMono(const LV2_Descriptor*, double rate, const char*,
                           const LV2_Feature* const*) {
    return MonoEqualizer::Create(rate);
}

// Audio thread (or the instantiation thread while the instance does not run).
void ConnectMonoPort(LV2_Handle instance, uint32_t port, void* data) {
    static_cast<MonoEqualizer*>(instance)->Connect(port, data);
}

// Instantiation thread.
void ActivateMono(LV2_Handle instance) {
    static_cast<MonoEqualizer*>(instance)->Activate();
}

// Audio thread.
void RunMono(LV2_Handle instance, uint32_t frameCount) {
    static_cast<MonoEqualizer*>(instance)->Run(frameCount);
}

// Instantiation thread.
void CleanupMono(LV2_Handle instance) {
    delete static_cast<MonoEqualizer*>(instance);
}

const LV2_Descriptor kMonoDescriptor = {kMonoUri, InstantiateMono, ConnectMonoPort, ActivateMono,
                                        RunMono,  Deactivate,      CleanupMono,     ExtensionData};

} // namespace

// Any thread: the host's discovery.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    switch (index) {
    case 0:
        return &kDescriptor;
    case 1:
        return &kMonoDescriptor;
    default:
        return nullptr;
    }
}
