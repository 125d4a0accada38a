/*
 * Feeds frames to a libebur128 state the meter owns and reads one loudness figure back from it.
 * The Span given at construction picks both the state's mode and the query Lufs makes; the two
 * have to match, as the library answers only for modes it was set up with.
 */
#include "LoudnessMeter.h"

#include "HostError.h"

#include <cmath>
#include <limits>
#include <string>

void LoudnessMeter::Free::operator()(ebur128_state* s) const {
    // ebur128_destroy takes the pointer's address to null it, which here touches only the local
    // copy.
    ebur128_destroy(&s);
}

LoudnessMeter::LoudnessMeter(int count, int rate, Span kind)
    : state(ebur128_init(static_cast<unsigned>(count), static_cast<unsigned long>(rate),
                         kind == Span::Integrated ? EBUR128_MODE_I : EBUR128_MODE_S)),
      span(kind) {
    if (!state)
        throw HostError("cannot measure the loudness of " + std::to_string(count) +
                        " channels at " + std::to_string(rate) + " Hz");
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add(const int16_t* samples, size_t frames) {
    // libebur128 takes 16-bit samples at s / 32768 itself.
    ebur128_add_frames_short(state.get(), samples, frames);
}

void LoudnessMeter::Add(const float* samples, size_t frames) {
    ebur128_add_frames_float(state.get(), samples, frames);
}

double LoudnessMeter::Lufs() const {
    double lufs = 0;
    int result = span == Span::Integrated ? ebur128_loudness_global(state.get(), &lufs)
                                          : ebur128_loudness_shortterm(state.get(), &lufs);
    // A failed query or NaN reads as silence, not as an error.
    if (result != EBUR128_SUCCESS || std::isnan(lufs))
        return -std::numeric_limits<double>::infinity();
    return lufs;
}
