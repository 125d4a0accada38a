/*
 * Scales each buffer into floats, whichever sample type came in, then measures the peak there and,
 * for a 16-bit output, dithers and converts from those floats.
 */
#include "OutputGain.h"

#include <algorithm>
#include <cmath>

OutputGain::OutputGain(double factor, bool int16Output)
    : gain(static_cast<float>(factor)), int16Out(int16Output) {}

void OutputGain::Apply(const int16_t* samples, size_t count) {
    floats.resize(count);
    for (size_t i = 0; i < count; i++)
        floats[i] = static_cast<float>(samples[i]) * (1.0f / 32768.0f) * gain;
    Finish(count);
}

void OutputGain::Apply(const float* samples, size_t count) {
    floats.resize(count);
    for (size_t i = 0; i < count; i++)
        floats[i] = samples[i] * gain;
    Finish(count);
}

// The peak is read before FloatToInt16, so it can pass 1.0: a sample of 16384 with gain 4 gives
// 2.0.
void OutputGain::Finish(size_t count) {
    for (size_t i = 0; i < count; i++)
        peak = std::max(peak, static_cast<double>(std::fabs(floats[i])));
    if (int16Out) {
        ints.resize(count);
        clipped += FloatToInt16(floats.data(), ints.data(), count, dither);
    }
}
