// One instance of the LV2 plug-in: the filter bank at the host's rate over the host's
// float buffers, its gains moved smoothly when the host changes them, and a bypass
// that fades between the equalized and the plain signal.
#ifndef LV2_EQUALIZER_H
#define LV2_EQUALIZER_H

#include "FilterBankState.h"
#include "GainRamp.h"
#include "Kernels.h"
#include "Ports.h"
#include "RateKernel.h"

#include <cstdint>

class Equalizer {
public:
    // Frames over which the bypass fades from one signal to the other.
    static constexpr int32_t kFadeFrames = 1024;

    // A new instance for the rate, or null outside 8000 to 768000 Hz. Allocates (the
    // filters' state and delay lines for every rate are part of the object).
    static Equalizer* Create(double sampleRate);

    void Connect(uint32_t port, void* data);
    // Clears the filters; the next Run takes the controls as they are from its first
    // frame, without a ramp or a fade.
    void Activate();
    // Equalizes frameCount frames. No allocation, lock or system call.
    void Run(uint32_t frameCount);

private:
    Equalizer();

    // The controls into gains_, levelDb_ and enabled_: a value that is not a number
    // keeps the last one; others are clamped to the range (infinities to its ends), the
    // gains rounded.
    void ReadControls();
    void ClearFilters();
    // The factor band i has at the frame last processed.
    float CurrentFactor(int i) const;
    // True when an output shares memory with an input other than its own channel's
    // same frames (which the kernels and the bypass take in place).
    bool OutputsOverlapOtherInputs(uint32_t frameCount) const;
    // The frames of one Run after its controls were read.
    void RunFrames(uint32_t frameCount);
    // frameCount frames (within one ramp segment and, when fading, within the dry
    // buffers) from offset on.
    void Filter(uint32_t offset, int32_t frameCount);
    // The output level over frameCount frames of the outputs from offset on.
    void ApplyLevel(uint32_t offset, int32_t frameCount);

    static constexpr int32_t kDryFrames = 256;

    FilterBankState bank_ = {}; // its gain factors (the filters' state is in rates_)
    RateBank rates_;            // the filters at the instance's rate

    const float* in_[2] = {};
    float* out_[2] = {};
    const float* gainPort_[kBandCount] = {};
    const float* enabledPort_ = nullptr;
    const float* levelPort_ = nullptr;

    int gains_[kBandCount] = {}; // the gains the factors are at or moving to
    // The gain ports' values gains_ were last taken from (not a number: none yet).
    float gainRead_[kBandCount];
    bool enabled_ = true;
    bool fresh_ = true; // no Run since Activate
    bool ramping_ = false;
    GainRamp ramp_ = {};
    float levelDb_ = 0.0f;   // the level the output is at or moving to
    float level_ = 1.0f;     // the output's factor from the last frame processed on
    float levelFrom_ = 1.0f; // a level ramp's factors, and its frames done
    float levelTo_ = 1.0f;   // (kGainRampFrames when none runs)
    int32_t levelDone_ = kGainRampFrames;
    int32_t wet_ = kFadeFrames; // the equalized share, in frames of the fade: 0 is bypassed
    bool idle_ = false;         // the filters stopped while bypassed: cleared when resumed
    float dry_[2][kDryFrames] = {};
    // The input copied here, a piece at a time, where an output overlaps another input.
    float source_[2][kDryFrames] = {};
};

#endif
