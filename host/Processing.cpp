#include "Processing.h"

#include "BufferPath.h"
#include "Duration.h"
#include "Errors.h"
#include "OutputTarget.h"
#include "Progress.h"
#include "Signals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr size_t kBufferFrames = 4096;

const AudioFormat& OutputFormat(const Job& job, const AudioReader& in) {
    if (job.format)
        return *job.format;
    if (job.formatFromName)
        if (const AudioFormat* byName = FormatByExtension(job.output))
            return *byName;
    if (const AudioFormat* same = FormatByContainer(in.Container()))
        return *same;
    throw HostError(job.input + ": eqhost cannot write this container; choose one with --format");
}

} // namespace

FileReport ProcessFile(AddOn& addOn, const Job& job, double preampGain, Progress* progress) {
    auto start = std::chrono::steady_clock::now();
    AudioReader in(job.input);
    AddOn::Plugin plugin = addOn.NewPlugin();
    int16_t channels = static_cast<int16_t>(std::min(in.Channels(), 32767));
    if (!plugin->Init(in.Rate(), channels, false))
        throw HostError(RefusedFormat(in));
    const AudioFormat& format = OutputFormat(job, in);

    OutputTarget out(job.output, format, in.Rate(), in.Channels(), in.Frames());
    BufferPath path(in, *plugin, kBufferFrames, preampGain);
    FileReport report{in.Path(), out.Name()};
    int64_t frames = 0;
    while (size_t got = path.Next()) {
        ThrowIfInterrupted();
        out.Write(path.Samples(), got);
        frames += static_cast<int64_t>(got);
        if (progress)
            progress->Add(static_cast<int64_t>(got));
    }
    out.Finish();
    in.Close();
    ThrowIfInterrupted();
    out.Commit(job.mark);

    report.clipped = path.Clipped();
    report.samples = static_cast<uint64_t>(frames) * static_cast<uint64_t>(in.Channels());
    report.audioSeconds = static_cast<double>(frames) / in.Rate();
    report.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

std::string SummaryLine(const FileReport& r) {
    std::string line = r.input + " -> " + r.output + ": " + Clock(r.audioSeconds) +
                       " of audio in " + WallTime(r.wallSeconds);
    // Shorter runs time little but opening the files.
    if (r.wallSeconds >= kMinTimedSeconds) {
        char speed[32];
        std::snprintf(speed, sizeof speed, " (%.1fx real time)", r.audioSeconds / r.wallSeconds);
        line += speed;
    }
    line +=
        ", " + std::to_string(r.clipped) + (r.clipped == 1 ? " sample" : " samples") + " clipped";
    if (r.clipped > 0 && r.samples > 0) {
        char share[48];
        std::snprintf(share, sizeof share, " (%.2g%% of %llu)",
                      100.0 * static_cast<double>(r.clipped) / static_cast<double>(r.samples),
                      static_cast<unsigned long long>(r.samples));
        line += share;
    }
    return line;
}

std::string ClippingHint(size_t clippedFiles, size_t files, bool automaticPreamp, double preampDb) {
    if (clippedFiles == 0)
        return "";
    std::string which =
        files == 1 ? "the output"
                   : std::to_string(clippedFiles) + " of " + std::to_string(files) + " outputs";
    char text[256];
    if (automaticPreamp)
        std::snprintf(text, sizeof text,
                      "%s clipped even at --preamp auto (%.1f dB): peaks in the music overshoot "
                      "the steady response; a lower --preamp, such as %.0f, leaves more headroom",
                      which.c_str(), preampDb, std::floor(preampDb) - 3);
    else
        std::snprintf(text, sizeof text,
                      "%s clipped: --preamp auto lowers the input by the equalizer's peak boost so "
                      "that the output stays under full scale",
                      which.c_str());
    return text;
}
