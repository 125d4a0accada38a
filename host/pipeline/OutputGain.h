// A fixed gain on the way to the output, after the equalizer: the samples of a frame
// pipeline scaled and handed on as the output takes them, 16-bit ones with TPDF dither
// (saturated and counted), float ones as they are (the writer clips those where its
// format must).
#ifndef EQHOST_OUTPUT_GAIN_H
#define EQHOST_OUTPUT_GAIN_H

#include "Conversion.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class OutputGain {
public:
    // int16Output: the output takes 16-bit samples (OutputPlan::TakesInt16).
    OutputGain(double gain, bool int16Output);

    // count interleaved samples, scaled into Int16Samples or FloatSamples.
    void Apply(const int16_t* samples, size_t count);
    void Apply(const float* samples, size_t count);
    bool Int16Output() const { return int16Out; }
    const int16_t* Int16Samples() const { return ints.data(); }
    const float* FloatSamples() const { return floats.data(); }
    // 16-bit samples saturated so far.
    uint64_t Clipped() const { return clipped; }
    // The largest absolute sample after the gain, 1.0 full scale, before any clipping.
    double Peak() const { return peak; }

private:
    void Finish(size_t count);

    float gain;
    bool int16Out;
    Tpdf dither;
    uint64_t clipped = 0;
    double peak = 0;
    std::vector<float> floats;
    std::vector<int16_t> ints;
};

#endif
