// Integrated loudness (EBU R128, libebur128) of samples as they stream past: the
// input of a file as it is read, or the equalized output as it is made.
#ifndef EQHOST_LOUDNESS_METER_H
#define EQHOST_LOUDNESS_METER_H

#include <ebur128.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class LoudnessMeter {
public:
    // Throws HostError when libebur128 cannot take channels at rate.
    LoudnessMeter(int channels, int rate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Interleaved frames: 16-bit ones at s / 32768, float ones on the -1..1 scale.
    void Add(const int16_t* samples, size_t frames);
    void Add(const float* samples, size_t frames);
    // The integrated loudness so far in LUFS; -infinity for silence.
    double Lufs() const;

private:
    struct Free {
        void operator()(ebur128_state* state) const;
    };
    std::unique_ptr<ebur128_state, Free> state;
};

#endif
