// --match-loudness for files: a first pass through the equalizer measures the input's
// integrated loudness (EBU R128) as it is read and the equalized output's as it is
// made, without writing anything; the second pass, which writes, scales the output by
// the difference. Both passes run the same plug-in settings and the same seeded dither
// from a fresh Init, so the second makes exactly the samples the first measured, and
// memory stays that of one buffer.
#ifndef EQHOST_LOUDNESS_MATCH_H
#define EQHOST_LOUDNESS_MATCH_H

#include "AddOn.h"
#include "OutputPlan.h"

#include <cstdint>
#include <string>

class Progress;

struct LoudnessMatch {
    double inputLufs = 0;     // -infinity for silence
    double equalizedLufs = 0; // before the gain
    // False where either is silent: no gain is applied.
    bool Matched() const;
    double GainDb() const { return Matched() ? inputLufs - equalizedLufs : 0; }
    double Gain() const;
};

// The first pass over input's audio track track (0: the first) for an output planned as
// plan; throws HostError or Interrupted.
LoudnessMatch MeasureMatch(AddOn& addOn, const std::string& input, int track,
                           const OutputPlan& plan, double preampGain, Progress* progress);

// "loudness matched: input -14.2 LUFS, equalized -9.9 LUFS, gain -4.30 dB" for the
// summary, with the peak the gain gave where it passed full scale.
std::string MatchNote(const LoudnessMatch& match, double peak, bool floatSamples);
// What to say when the gain clipped samples (clipped of them, peak on the 1.0 scale).
std::string MatchClipWarning(const std::string& output, const LoudnessMatch& match, double peak,
                             uint64_t clipped);
// The closing hint when outputs made with --match-loudness clipped (empty when none did).
std::string MatchClippingHint(size_t clippedFiles, size_t files);

#endif
