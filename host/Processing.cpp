#include "Processing.h"

#include "Errors.h"
#include "Progress.h"
#include "Signals.h"
#include "TempFile.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr size_t kBufferFrames = 4096;
constexpr int kFrameBytes = 4; // two 16-bit samples

// The add-on reads little-endian samples.
void ToLittleEndian(int16_t* samples, size_t count) {
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < count; i++)
            samples[i] = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(samples[i])));
}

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

void ApplyPreamp(int16_t* samples, size_t count, double gain) {
    if (gain == 1.0)
        return;
    for (size_t i = 0; i < count; i++) {
        double scaled = std::nearbyint(samples[i] * gain);
        samples[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
    }
}

FileReport ProcessFile(AddOn& addOn, const Job& job, double preampGain, Progress* progress) {
    auto start = std::chrono::steady_clock::now();
    AudioReader in(job.input);
    AddOn::Plugin plugin = addOn.NewPlugin();
    int16_t channels = static_cast<int16_t>(std::min(in.Channels(), 32767));
    if (!plugin->Init(in.Rate(), channels, false))
        throw HostError(job.input + ": " + std::to_string(in.Rate()) + " Hz, " +
                        std::to_string(in.Channels()) +
                        (in.Channels() == 1 ? " channel" : " channels") +
                        ": the equalizer takes only 44100 Hz stereo");
    const AudioFormat& format = OutputFormat(job, in);

    TempFile temporary(job.output);
    AudioWriter out(temporary.Fd(), job.output, format, in.Rate(), in.Channels());
    std::vector<int16_t> buffer(kBufferFrames * 2);
    FileReport report{job.input, job.output};
    int64_t frames = 0;
    while (size_t got = in.Read(buffer.data(), kBufferFrames)) {
        ThrowIfInterrupted();
        size_t samples = got * 2;
        ApplyPreamp(buffer.data(), samples, preampGain);
        ToLittleEndian(buffer.data(), samples);
        plugin->Process(reinterpret_cast<char*>(buffer.data()),
                        static_cast<int32_t>(got * kFrameBytes));
        ToLittleEndian(buffer.data(), samples);
        report.clipped += CountClipped(buffer.data(), samples);
        out.Write(buffer.data(), got);
        frames += static_cast<int64_t>(got);
        if (progress)
            progress->Add(static_cast<int64_t>(got));
    }
    out.Close();
    in.Close();
    ThrowIfInterrupted();
    temporary.Commit();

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
