/*
 * Runs the whole input once through the equalizer, with one meter on the samples read and another
 * on the samples made, and returns both loudness figures. Their difference is the gain in
 * decibels, which Gain turns into a factor. The remaining functions put the result into words: a
 * note on the match, a warning for one clipped output and a hint covering all the outputs.
 */
#include "LoudnessMatch.h"

#include "FramePipeline.h"
#include "LoudnessMeter.h"
#include "Processing.h"
#include "Progress.h"
#include "Signals.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr size_t kBufferFrames = 4096;

std::string Db(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

bool LoudnessMatch::Matched() const {
    return std::isfinite(inputLufs) && std::isfinite(equalizedLufs);
}

// Unmatched, GainDb is 0 and the factor 1; -4.3 dB gives 10^(-0.215), about 0.61.
double LoudnessMatch::Gain() const {
    return std::pow(10.0, GainDb() / 20);
}

LoudnessMatch MeasureMatch(AddOn& addOn, const std::string& input, int track,
                           const OutputPlan& plan, double preampGain, Progress* progress) {
    AudioReader in(input, track);
    PluginSet set = NewPlugins(addOn, in);
    FramePipeline path(in, set.plugins, kBufferFrames, preampGain, plan.rate, false, false, true);
    LoudnessMeter inputMeter(in.Channels(), in.Rate());
    LoudnessMeter outputMeter(path.Channels(), plan.rate);
    // Attached before the first Next, so that the input meter misses no frames.
    path.MeasureInput(&inputMeter);
    int64_t counted = 0;
    for (;;) {
        ThrowIfInterrupted();
        size_t got = path.Next();
        // Metered before Ended is checked, so that frames from the last Next count too.
        if (path.Int16Output())
            outputMeter.Add(path.Int16Samples(), got);
        else
            outputMeter.Add(path.FloatSamples(), got);
        if (progress) {
            // Progress advances in seconds of input, by the frames read since the previous turn.
            progress->Add(static_cast<double>(in.FramesRead() - counted) / in.Rate());
            counted = in.FramesRead();
        }
        if (path.Ended())
            break;
    }
    return {inputMeter.Lufs(), outputMeter.Lufs()};
}

std::string MatchNote(const LoudnessMatch& match, double peak, bool floatSamples) {
    if (!std::isfinite(match.inputLufs))
        return "loudness not matched: the input is silent";
    if (!std::isfinite(match.equalizedLufs))
        return "loudness not matched: the equalized output is silent";
    std::string note = "loudness matched: input " + Db("%.1f", match.inputLufs) +
                       " LUFS, equalized " + Db("%.1f", match.equalizedLufs) + " LUFS, gain " +
                       Db("%+.2f", match.GainDb()) + " dB";
    // The peak is linear with full scale at 1, so 1.26 reads as +2.0 dBFS.
    if (floatSamples && peak > 1)
        note +=
            ", peaks at " + Db("%+.1f", 20 * std::log10(peak)) + " dBFS kept in the float samples";
    return note;
}

std::string MatchClipWarning(const std::string& output, const LoudnessMatch& match, double peak,
                             uint64_t clipped) {
    if (clipped == 0)
        return "";
    // The peak already includes the gain, so taking its level off the gain leaves the largest that
    // fits: +8.00 dB with a peak of 2 (+6.0 dBFS) leaves +2.0 dB.
    return output + ": the loudness gain of " + Db("%+.2f", match.GainDb()) +
           " dB takes the peaks to " + Db("%+.1f", 20 * std::log10(peak)) +
           " dBFS: " + std::to_string(clipped) + (clipped == 1 ? " sample" : " samples") +
           " clipped; at most " + Db("%+.1f", match.GainDb() - 20 * std::log10(peak)) +
           " dB would not clip";
}

std::string MatchClippingHint(size_t clippedFiles, size_t files) {
    if (clippedFiles == 0)
        return "";
    std::string which =
        files == 1 ? "the output"
                   : std::to_string(clippedFiles) + " of " + std::to_string(files) + " outputs";
    return which + " clipped with --match-loudness: the gain restores the input's loudness "
                   "whatever the preamp, and the equalized peaks stand out further; with "
                   "--preamp auto and float samples (--bits float) nothing clips; otherwise "
                   "gains that cut less need less gain";
}
