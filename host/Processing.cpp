/*
 * Equalizes one audio file and describes the result in a line of text. ProcessFile opens the
 * input, settles the output format, sets up one plug-in object for each channel pair and then
 * pulls buffers through a FramePipeline into an AudioWriter. The writer fills a temporary file,
 * which takes the target's place in the last step that can fail the job, so an exception on the
 * way leaves the target alone. The FileReport it returns holds what SummaryLine prints.
 */
#include "Processing.h"

#include "Errors.h"
#include "FramePipeline.h"
#include "Progress.h"
#include "Signals.h"
#include "TempFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// About 93 ms of audio at 44100 Hz. The loop in ProcessFile looks for an interrupt and reports
// progress once per buffer.
constexpr size_t kBufferFrames = 4096;

// An explicit format comes first, then the output's extension if the job allows it, then the
// input's own container. A name without an extension falls through to the last: "out" keeps the
// container, while an unknown extension is refused.
const AudioFormat& OutputFormat(const Job& job, const AudioReader& in) {
    if (job.format)
        return *job.format;
    if (job.formatFromName) {
        if (const AudioFormat* byName = FormatByExtension(job.output))
            return *byName;
        if (!ExtensionOf(job.output).empty())
            throw UsageError(job.output + ": eqhost cannot write " + ExtensionOf(job.output) +
                             " files; name one of " + WritableExtensions() +
                             ", or choose --format");
    }
    if (const AudioFormat* same = FormatByContainer(in.Container(), in.Encoding()))
        return *same;
    throw HostError(job.input + ": eqhost cannot write this container; choose one with --format");
}

// "resampled 48000 -> 44100 -> 48000 Hz (libsoxr, very high quality)"
std::string ResamplingNote(int inRate, int outRate) {
    std::string rates = std::to_string(inRate) + " -> " +
                        std::to_string(FramePipeline::kAddOnRate) + " -> " +
                        std::to_string(outRate);
    // With one end already at the add-on's rate there is a single conversion, so the middle figure
    // is dropped: 44100 to 48000 reads "44100 -> 48000". ProcessFile asks for a note only when at
    // least one end differs from 44100.
    if (inRate == FramePipeline::kAddOnRate)
        rates = std::to_string(inRate) + " -> " + std::to_string(outRate);
    else if (outRate == FramePipeline::kAddOnRate)
        rates = std::to_string(inRate) + " -> " + std::to_string(outRate);
    return "resampled " + rates + " Hz for the equalizer (libsoxr, very high quality)";
}

// Minutes are not split into hours: 75.5 gives "1:15.50" and 3725 gives "62:05.00".
std::string Duration(double seconds) {
    char text[32];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else
        std::snprintf(text, sizeof text, "%d:%05.2f", static_cast<int>(seconds / 60),
                      std::fmod(seconds, 60.0));
    return text;
}

} // namespace

FileReport ProcessFile(AddOn& addOn, const Job& job, const ProcessOptions& options,
                       Progress* progress) {
    auto start = std::chrono::steady_clock::now();
    AudioReader in(job.input);
    const AudioFormat& format = OutputFormat(job, in);
    OutputSpec spec = ChooseOutput(job.output, format, in.Format(), in.Rate(), in.Channels(),
                                   options.bits, in.Frames());
    if (progress)
        progress->Announce(in.Frames() >= 0 ? static_cast<double>(in.Frames()) / in.Rate() : -1);

    // A plug-in object for each pair of channels.
    std::vector<AddOn::Plugin> objects;
    // Borrowed pointers for the pipeline; objects owns the plug-ins and has to outlive it.
    std::vector<DSPPlugin*> plugins;
    for (size_t p = 0; p < FramePipeline::PairsFor(in.Channels()); p++) {
        objects.push_back(addOn.NewPlugin());
        if (!objects.back()->Init(FramePipeline::kAddOnRate, 2, false))
            throw HostError(job.input + ": the equalizer refused 44100 Hz stereo");
        plugins.push_back(objects.back().get());
    }

    // Created only once the input is open and the plug-ins have accepted the format, so earlier
    // failures put no file beside the target. Declared before the writer, it also outlives it.
    TempFile temporary(job.output);
    AudioWriter out(temporary.Fd(), job.output, spec, in.FileTags(), options.quality);
    FramePipeline path(in, plugins, kBufferFrames, options.preampGain, spec.rate);
    FileReport report;
    report.input = job.input;
    report.output = job.output;
    int64_t counted = 0;
    for (;;) {
        ThrowIfInterrupted();
        size_t got = path.Next();
        if (path.Int16Output())
            out.Write(path.Int16Samples(), got);
        else
            out.Write(path.FloatSamples(), got);
        if (progress) {
            // Progress follows the input frames read, not the frames written, whose number changes
            // with resampling.
            progress->Add(static_cast<double>(in.FramesRead() - counted) / in.Rate());
            counted = in.FramesRead();
        }
        // Tested after the write, because the last call of Next can still deliver frames.
        if (path.Ended())
            break;
    }
    std::string shortfall = in.Shortfall();
    // Damage is known only after reading to the end. Throwing here, before Commit, discards the
    // temporary file; without strict the text becomes the report's warning.
    if (!shortfall.empty() && options.strict)
        throw HostError(shortfall + "; with --strict nothing is written");
    // The writer has to finish the file before Commit syncs and renames it. The interrupt check
    // between them is the last chance to leave the target untouched.
    out.Close();
    in.Close();
    ThrowIfInterrupted();
    temporary.Commit();

    report.clipped = path.Clipped();
    // The pipeline's counts are copied whole first, then the output count is replaced by the
    // writer's.
    report.clipped.out = out.Clipped();
    if (in.Rate() != FramePipeline::kAddOnRate || spec.rate != FramePipeline::kAddOnRate)
        report.notes.push_back(ResamplingNote(in.Rate(), spec.rate));
    if (!spec.note.empty())
        report.notes.push_back(spec.note);
    report.warning = shortfall;
    // Counts what was really read, so a truncated input shows its shorter length.
    report.audioSeconds = static_cast<double>(in.FramesRead()) / in.Rate();
    report.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

std::string SummaryLine(const FileReport& r) {
    char text[128];
    // Avoids dividing by zero when the clock shows no time passed.
    double speed = r.wallSeconds > 0 ? r.audioSeconds / r.wallSeconds : 0;
    std::snprintf(text, sizeof text, ": %s of audio in %.2f s (%.1fx real time), ",
                  Duration(r.audioSeconds).c_str(), r.wallSeconds, speed);
    std::string line = r.input + " -> " + r.output + text + ClipSummary(r.clipped);
    for (const std::string& note : r.notes)
        line += "; " + note;
    return line;
}
