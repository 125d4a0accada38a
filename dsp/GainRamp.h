// A move of the gain factors from one set to another, spread linearly over
// kGainRampFrames frames, so that a change made while the audio runs makes no step.
#ifndef GAIN_RAMP_H
#define GAIN_RAMP_H

#include "EqualizerBands.h"

#include <cstdint>

constexpr int32_t kGainRampFrames = 1024;

struct GainRamp {
    float from[kBandCount]; // the factors before the ramp's first frame
    float to[kBandCount];   // the factors from its last frame on
    int32_t done;           // frames of the ramp already processed, 0 to kGainRampFrames
};

// Band i's factor at frame n of the ramp, n from 1 (the first frame) to kGainRampFrames
// (the last, which has exactly to[i]); n = 0 gives from[i]. Evaluated in double and
// rounded once, the same way in every kernel.
inline float RampFactor(const GainRamp& r, int i, int32_t n) {
    const double from = r.from[i];
    const double fraction = n * (1.0 / kGainRampFrames); // exact: a power of two
    return static_cast<float>(from + (static_cast<double>(r.to[i]) - from) * fraction);
}

#endif
