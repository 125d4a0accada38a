// eqhost's reading of the containers libsndfile does not read (MP4/M4A, Matroska/WebM,
// ASF, WavPack, TTA, AC-3, AVI ...), through libavformat and libavcodec: any bytes are
// read as a file and as a stream that cannot seek, as eqhost reads them. Each either
// fails with the host's error (never a crash, a hang or a run on memory) or is read:
// its rate and channels stay within what eqhost accepts, every Read gives at most the
// frames asked for, as 16-bit and float samples alike, and a file and the same bytes
// as a stream give the same rate and channels where both open and the file needs no
// seek the stream cannot make.
//
// Input: the file's bytes.

#include "FuzzSupport.h"

#include "AudioReader.h"
#include "FfmpegInput.h"
#include "HostError.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

const char* const kFuzzTarget = "host_ffmpeg_input";

namespace {

constexpr size_t kBufferFrames = 1024;
constexpr int64_t kFrameBudget = 1 << 14; // frames read per input, for speed

const std::string& Input() {
    static const std::string* path = [] {
        const char* tmp = getenv("TMPDIR");
        auto* name =
            new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/eqffmpegfuzz-XXXXXX");
        int fd = mkstemp(name->data());
        Check(fd >= 0, "cannot create a scratch file");
        close(fd);
        atexit([] { std::remove(Input().c_str()); });
        return name;
    }();
    return *path;
}

struct Opened {
    bool ok = false;
    bool av = false;
    int rate = 0, channels = 0;
};

// Reads up to the budget, alternating 16-bit and float buffers.
Opened ReadAll(AudioReader& in) {
    Opened facts{true, in.Ffmpeg() != nullptr, in.Rate(), in.Channels()};
    Check(facts.channels > 0 && facts.rate > 0, "a file without channels or rate was accepted");
    if (facts.av)
        Check(facts.channels <= FfmpegLimits::kMaxChannels && facts.rate <= FfmpegLimits::kMaxRate,
              "channels or rate past the limits were accepted");
    Check(in.AudioTracks() >= 1, "an opened file without an audio track");
    if (facts.channels > 64)
        return facts; // the buffers' size, for speed
    std::vector<int16_t> shorts(kBufferFrames * static_cast<size_t>(facts.channels));
    std::vector<float> floats(shorts.size());
    int64_t frames = 0;
    for (bool asFloat = false; frames < kFrameBudget; asFloat = !asFloat) {
        size_t got =
            asFloat ? in.Read(floats.data(), kBufferFrames) : in.Read(shorts.data(), kBufferFrames);
        Check(got <= kBufferFrames, "Read returned more frames than asked for");
        if (got == 0)
            break;
        if (asFloat)
            for (size_t i = 0; i < got * static_cast<size_t>(facts.channels); i++)
                Check(std::isfinite(floats[i]), "a sample is not a number");
        frames += static_cast<int64_t>(got);
    }
    Check(in.FramesRead() == frames, "FramesRead differs from the frames read");
    in.Shortfall();
    return facts;
}

Opened ReadFile() {
    try {
        AudioReader in(Input());
        return ReadAll(in);
    } catch (const HostError&) {
        return {};
    }
}

// The same bytes through a pipe, written by a thread of its own.
Opened ReadStream(const uint8_t* data, size_t size) {
    int ends[2];
    Check(pipe(ends) == 0, "cannot make a pipe");
    std::thread writer([&] {
        size_t at = 0;
        while (at < size) {
            ssize_t put = write(ends[1], data + at, size - at);
            if (put <= 0)
                break;
            at += static_cast<size_t>(put);
        }
        close(ends[1]);
    });
    Opened facts;
    try {
        AudioReader in(ends[0], "pipe");
        facts = ReadAll(in);
    } catch (const HostError&) {
    }
    close(ends[0]); // a writer still writing gets EPIPE
    writer.join();
    return facts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        FILE* file = fopen(Input().c_str(), "wb");
        Check(file && fwrite(data, 1, size, file) == size && fclose(file) == 0,
              "cannot write the input");
    }
    Opened file = ReadFile();
    Opened stream = ReadStream(data, size);
    // A stream of at most 64 KiB is read whole first, then read as the file is.
    if (file.ok && stream.ok && file.av && stream.av && size <= (1 << 16))
        Check(file.rate == stream.rate && file.channels == stream.channels,
              "a file and its bytes as a stream differ");
    return 0;
}
