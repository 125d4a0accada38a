// Loudness (EBU R128, libebur128) of samples as they stream past: the input of a file
// as it is read, or the equalized output as it is made; integrated over the whole, or
// short-term over the last 3 s (which keeps no history: constant memory).
#ifndef EQHOST_LOUDNESS_METER_H
#define EQHOST_LOUDNESS_METER_H

#include <ebur128.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class LoudnessMeter {
public:
    enum class Span { Integrated, ShortTerm };
    // Throws HostError when libebur128 cannot take channels at rate.
    LoudnessMeter(int channels, int rate, Span span = Span::Integrated);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Interleaved frames: 16-bit ones at s / 32768, float ones on the -1..1 scale.
    void Add(const int16_t* samples, size_t frames);
    void Add(const float* samples, size_t frames);
    // The integrated loudness so far (Span::Integrated), or that of the last 3 s
    // (Span::ShortTerm), in LUFS; -infinity for silence.
    double Lufs() const;

private:
    struct Free {
        void operator()(ebur128_state* state) const;
    };
    std::unique_ptr<ebur128_state, Free> state;
    Span span;
};

#endif
