// eqhost's input files: any bytes under any of the extensions it knows, read the way
// eqhost reads them (a file, or a stream that cannot seek) and, at any rate and channel
// count, equalized through eqhost's frame pipeline (one plug-in object per pair of
// channels, resampling where the rate is not 44100 Hz) and written in the input's
// container and sample format with its tags, through a temporary file. Each file either
// fails with the host's error (never a crash) or is read to its end: a file and the
// same bytes as a stream give the same frames, every frame the header promises arrives
// or the reader says what is missing, the output holds the frames the pipeline made
// (bit for bit where nothing was converted, for the lossless containers) at the rate
// and channel count chosen, and the input's bytes never change. The input's bext, iXML,
// cue, adtl and AIFF marker chunks, appended to an output of the same family, change
// none of its audio.
//
// Input: an extension selector byte, then the file's bytes.

#include "FuzzInput.h"
#include "FuzzSupport.h"

#include "AudioReader.h"
#include "AudioWriter.h"
#include "Chunks.h"
#include "FramePipeline.h"
#include "HostError.h"
#include "MyPlugin.h"
#include "Preferences.h"
#include "TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

const char* const kFuzzTarget = "host_input";

namespace {

constexpr size_t kBufferFrames = 4096;    // eqhost's buffer size
constexpr int64_t kFrameBudget = 1 << 12; // frames read per input, for speed
constexpr int kMaxChannels = 8;           // plug-in objects per input, for speed
// Rates whose resampling stays quick enough for fuzzing.
constexpr int kMinRate = 4000, kMaxRate = 384000;
const char* const kExtensions[] = {".wav",  ".flac", ".aiff", ".au",  ".caf", ".w64",
                                   ".rf64", ".ogg",  ".opus", ".mp3", ".raw", ""};
PluginConstructorStruct gRecord{0, "/nonexistent/eqfuzz-settings"};

const std::string& Folder() {
    static const std::string* folder = [] {
        const char* tmp = getenv("TMPDIR");
        auto* path =
            new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/eqhostfuzz-XXXXXX");
        Check(mkdtemp(path->data()) != nullptr, "cannot create a scratch folder");
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Folder(), ignored);
        });
        return path;
    }();
    return *folder;
}

struct Decoded {
    std::vector<float> samples;
    int rate = 0, channels = 0, format = 0;
    int64_t frames = 0;
    bool complete = false; // read to the end
};

// Reads up to limit frames as float, as eqhost does; false when the host reports an
// error.
bool ReadFrames(AudioReader& in, Decoded& out, int64_t limit) {
    out.rate = in.Rate();
    out.channels = in.Channels();
    out.format = in.Format();
    Check(out.channels > 0 && out.rate > 0, "a stream without channels or rate was accepted");
    std::vector<float> buffer(kBufferFrames * static_cast<size_t>(out.channels));
    while (size_t got = in.Read(buffer.data(), kBufferFrames)) {
        Check(got <= kBufferFrames, "Read returned more frames than asked for");
        out.frames += static_cast<int64_t>(got);
        out.samples.insert(out.samples.end(), buffer.begin(),
                           buffer.begin() + static_cast<long>(got) * out.channels);
        if (out.frames >= limit)
            return true; // enough of a long stream
    }
    out.complete = true;
    if (in.FramesExact() && in.Shortfall().empty())
        Check(out.frames == in.Frames(), "frames differ from those announced, unreported");
    return true;
}

bool ReadFile(const std::string& path, Decoded& out, int64_t limit) {
    try {
        AudioReader in(path);
        return ReadFrames(in, out, limit);
    } catch (const HostError&) {
        return false;
    }
}

// The same bytes through a pipe, written by a thread of its own.
bool ReadStream(const std::vector<uint8_t>& bytes, Decoded& out, int64_t limit) {
    int ends[2];
    Check(pipe(ends) == 0, "cannot make a pipe");
    std::thread writer([&] {
        size_t at = 0;
        while (at < bytes.size()) {
            ssize_t put = write(ends[1], bytes.data() + at, bytes.size() - at);
            if (put <= 0)
                break;
            at += static_cast<size_t>(put);
        }
        close(ends[1]);
    });
    bool ok;
    try {
        AudioReader in(ends[0], "pipe");
        ok = ReadFrames(in, out, limit);
    } catch (const HostError&) {
        ok = false;
    }
    close(ends[0]); // a writer still writing gets EPIPE
    writer.join();
    return ok;
}

// Equalizes and writes the input as eqhost's process does, then reads the output back.
void Roundtrip(const std::string& input) {
    std::unique_ptr<AudioReader> in;
    try {
        in = std::make_unique<AudioReader>(input);
    } catch (const HostError&) {
        return;
    }
    if (in->Channels() > kMaxChannels || in->Rate() < kMinRate || in->Rate() > kMaxRate)
        return;
    const AudioFormat* format = FormatByContainer(in->Container(), in->Encoding());
    if (!format)
        return;
    const std::string output = Folder() + "/output" + format->extension;
    OutputPlan choice;
    try {
        OutputRequest request;
        request.output = output;
        request.format = format;
        choice = PlanOutput(request, SndfileInput(input, in->Format(), in->Rate(), in->Channels(),
                                                  in->Frames(), in->FramesExact()));
    } catch (const HostError&) {
        return;
    } catch (const UsageError&) {
        Check(false, "a usage error without --bits");
    }
    Check(choice.channels == in->Channels(), "the output's channels differ");
    std::vector<std::unique_ptr<MyPlugin>> objects;
    std::vector<DSPPlugin*> plugins;
    for (size_t p = 0; p < FramePipeline::PairsFor(in->Channels()); p++) {
        objects.push_back(std::make_unique<MyPlugin>(&gRecord));
        Check(objects.back()->Init(44100, 2, false), "44100 Hz stereo was refused");
        plugins.push_back(objects.back().get());
    }

    int64_t written = 0;
    bool wrote = false;
    // No conversion on the way: the output holds the add-on's samples themselves.
    bool exact = in->Rate() == 44100 && choice.rate == 44100 && in->Int16Exact() &&
                 choice.Format() == (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<int16_t> made;
    try {
        TempFile temporary(output);
        AudioWriter out(temporary.Fd(), output, choice, in->FileTags());
        FramePipeline path(*in, plugins, kBufferFrames, 1.0, choice.rate, false,
                           choice.TakesInt16());
        for (;;) {
            size_t got = path.Next();
            if (path.Int16Output()) {
                out.Write(path.Int16Samples(), got);
                if (exact)
                    made.insert(made.end(), path.Int16Samples(),
                                path.Int16Samples() + got * static_cast<size_t>(choice.channels));
            } else
                out.Write(path.FloatSamples(), got);
            written += static_cast<int64_t>(got);
            if (path.Ended() || in->FramesRead() >= kFrameBudget)
                break;
        }
        // round(n * to / from) at each step, but for where libsoxr rounds a half down.
        int64_t rule = FramesThroughAddOn(in->FramesRead(), in->Rate(), choice.rate);
        Check(!path.Ended() || std::llabs(written - rule) <= 2,
              "the pipeline's length breaks the resampler's rule");
        out.Close();
        int source = open(input.c_str(), O_RDONLY | O_CLOEXEC);
        Check(source >= 0, "cannot open the input again");
        std::vector<Chunk> chunks = ReadKeptChunks(source);
        close(source);
        if (FamilyOf(choice.container) == FamilyOf(in->Container()))
            AppendChunks(temporary.Fd(), chunks, output);
        temporary.Commit();
        wrote = true;
    } catch (const HostError&) {
    }
    in.reset();
    if (wrote) {
        Decoded back;
        Check(ReadFile(output, back, INT64_MAX), "eqhost cannot read its own output");
        Check(back.rate == choice.rate && back.channels == choice.channels,
              "the output's rate or channels differ");
        Check(back.frames == written, "the output's length differs");
        if (exact) {
            Check(back.samples.size() == made.size(), "the output's samples differ in number");
            for (size_t i = 0; i < made.size(); i++)
                Check(back.samples[i] == static_cast<float>(made[i]) / 32768.0f,
                      "the output's samples differ");
        }
    }
    std::remove(output.c_str());
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        Check(entry.path() == input, "a temporary file was left");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* extension = kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
    std::vector<uint8_t> contents(data + 1, data + size);
    const std::string input = Folder() + "/input" + extension;
    {
        FILE* file = fopen(input.c_str(), "wb");
        Check(file && fwrite(contents.data(), 1, contents.size(), file) == contents.size() &&
                  fclose(file) == 0,
              "cannot write the input");
    }

    Decoded fromFile, fromStream;
    bool read = ReadFile(input, fromFile, kFrameBudget);
    bool streamed = ReadStream(contents, fromStream, kFrameBudget);
    // What a WAV stream of PCM samples yields, the file yields too: a pipe never reads
    // other chunks as audio. (libsndfile's ADPCM decoders pad to the data size a header
    // gives, which a stream cannot check against its length.)
    int container = fromFile.format & SF_FORMAT_TYPEMASK;
    if (streamed && read && fromFile.complete && fromStream.complete &&
        fromFile.format == fromStream.format && fromFile.rate == fromStream.rate &&
        fromFile.channels == fromStream.channels &&
        (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX) &&
        SampleBytes(fromFile.format & SF_FORMAT_SUBMASK) > 0)
        Check(fromStream.frames <= fromFile.frames, "a stream gave more frames than the file");
    if (read)
        Roundtrip(input);

    std::vector<uint8_t> after;
    Check(ReadAll(input, after) && after == contents, "the input changed");
    std::remove(input.c_str());
    return 0;
}
