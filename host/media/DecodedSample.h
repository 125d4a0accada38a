// What a reader hands on of a decoded sample: the pipeline, the resamplers and the
// writers take finite samples only, and a float file or a decoder may hold anything.
#ifndef EQHOST_DECODED_SAMPLE_H
#define EQHOST_DECODED_SAMPLE_H

#include <algorithm>
#include <cmath>
#include <cstdint>

// A float sample made finite: not-a-number is silence and an infinity full scale of its
// sign, as the 16-bit reading clips it.
inline float FiniteSample(float sample) {
    if (std::isnan(sample))
        return 0.0f;
    if (std::isinf(sample))
        return sample > 0 ? 1.0f : -1.0f;
    return sample;
}

// A float sample (full scale 1) as 16 bits, rounded to nearest and clipped.
inline int16_t ToInt16(float sample) {
    float scaled = std::nearbyint(FiniteSample(sample) * 32768.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

#endif
