// play --match-loudness: a gain after the equalizer that keeps what is heard as loud as
// the file. The short-term loudness (EBU R128, the last 3 s) of the input as it is read
// and of the equalized output as it is made give the gain the output needs; the gain
// applied follows that estimate with a time constant of a second, ramped sample by
// sample, so that it converges on steady music and never steps. The first estimate
// is taken at once, so a file does not start at the equalizer's own level.
#ifndef EQHOST_LOUDNESS_FOLLOWER_H
#define EQHOST_LOUDNESS_FOLLOWER_H

#include "Conversion.h"
#include "LoudnessMeter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class LoudnessFollower {
public:
    // The input's channels and rate; the output is stereo at outputRate. Throws
    // HostError.
    LoudnessFollower(int inputChannels, int inputRate, int outputRate);

    // The meter the frame pipeline feeds with the input (FramePipeline::MeasureInput).
    LoudnessMeter& Input() { return input; }
    // frames of stereo 16-bit output: measured, then scaled by the gain into a buffer of
    // the follower's, with TPDF dither, saturated at full scale; valid until the next call.
    const int16_t* Apply(const int16_t* samples, size_t frames);
    double GainDb() const { return gainDb; }
    // Samples the gain took past full scale.
    uint64_t Clipped() const { return clipped; }

    static constexpr double kTimeConstantSeconds = 1.0;
    // The gain stays within this either way.
    static constexpr double kMaxGainDb = 30.0;
    // Quieter input (a pause, a fade) leaves the gain as it is.
    static constexpr double kGateLufs = -60.0;

private:
    LoudnessMeter input;
    LoudnessMeter output;
    double rate;
    bool started = false;
    double gainDb = 0;
    uint64_t clipped = 0;
    Tpdf dither; // requantizing to 16 bits after the gain
    std::vector<int16_t> scaled;
};

#endif
