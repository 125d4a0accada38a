/*
 * Turns the difference between two running loudness readings into a gain for blocks of stereo
 * output. The input meter is fed from outside through Input(), the output meter by Apply itself,
 * which must therefore be given the blocks in order.
 */
#include "LoudnessFollower.h"

#include <algorithm>
#include <cmath>

LoudnessFollower::LoudnessFollower(int inputChannels, int inputRate, int outputRate)
    : input(inputChannels, inputRate, LoudnessMeter::Span::ShortTerm),
      output(2, outputRate, LoudnessMeter::Span::ShortTerm), rate(outputRate) {}

const int16_t* LoudnessFollower::Apply(const int16_t* samples, size_t frames) {
    // Measured before the gain, so that the gain does not feed back into its own estimate.
    output.Add(samples, frames);
    double target = gainDb;
    double in = input.Lufs(), out = output.Lufs();
    bool known = std::isfinite(in) && std::isfinite(out) && in > kGateLufs;
    if (known)
        target = std::clamp(in - out, -kMaxGainDb, kMaxGainDb);
    double from = gainDb;
    if (known && !started) {
        from = target;
        started = true;
    }
    // 1024 frames at 44100 Hz give a step of about 0.023.
    double step = 1 - std::exp(-static_cast<double>(frames) / (rate * kTimeConstantSeconds));
    double to = from + (target - from) * step;

    scaled.resize(frames * 2);
    double a = std::pow(10.0, from / 20), b = std::pow(10.0, to / 20);
    for (size_t f = 0; f < frames; f++) {
        // f + 1 makes the last frame land on b, where the next call starts.
        double gain =
            frames > 1 ? a + (b - a) * static_cast<double>(f + 1) / static_cast<double>(frames) : b;
        for (size_t c = 0; c < 2; c++) {
            double value = std::nearbyint(samples[2 * f + c] * gain + dither.Next());
            if (value > 32767 || value < -32768)
                clipped++;
            scaled[2 * f + c] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
        }
    }
    gainDb = to;
    return scaled.data();
}
