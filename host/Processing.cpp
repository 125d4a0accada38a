#include "Processing.h"

#include "BufferPath.h"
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
    report.audioSeconds = static_cast<double>(frames) / in.Rate();
    report.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

std::string SummaryLine(const FileReport& r) {
    char text[128];
    double speed = r.wallSeconds > 0 ? r.audioSeconds / r.wallSeconds : 0;
    std::snprintf(text, sizeof text, ": %s of audio in %.2f s (%.1fx real time), %llu %s clipped",
                  Duration(r.audioSeconds).c_str(), r.wallSeconds, speed,
                  static_cast<unsigned long long>(r.clipped),
                  r.clipped == 1 ? "sample" : "samples");
    return r.input + " -> " + r.output + text;
}
