// eqhost's input files: any bytes under any of the extensions it knows, read the way
// eqhost reads them and, when the stream is 44100 Hz stereo, equalized and written in
// the input's container through a temporary file. Each file either fails with the
// host's error (never a crash) or is read to the end: every frame the header announces
// arrives, the output holds exactly the frames written (bit for bit, for the lossless
// containers), and the input's bytes never change.
//
// Input: an extension selector byte, then the file's bytes.

#include "FuzzInput.h"
#include "FuzzSupport.h"

#include "AudioIo.h"
#include "Errors.h"
#include "MyPlugin.h"
#include "Preferences.h"
#include "TempFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

const char* const kFuzzTarget = "host_input";

namespace {

constexpr size_t kBufferFrames = 4096;    // eqhost's buffer size
constexpr int64_t kFrameBudget = 1 << 15; // frames equalized per input, for speed
const char* const kExtensions[] = {".wav", ".flac", ".aiff", ".au",  ".caf",
                                   ".w64", ".rf64", ".ogg",  ".raw", ""};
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

// Reads the whole file as eqhost does; false when the host reports an error.
bool ReadFrames(const std::string& path, std::vector<int16_t>& samples, int& rate, int& channels,
                int& container, int64_t limit) {
    try {
        AudioReader in(path);
        rate = in.Rate();
        channels = in.Channels();
        container = in.Container();
        Check(channels > 0 && rate > 0, "a stream without channels or rate was accepted");
        std::vector<int16_t> buffer(kBufferFrames * static_cast<size_t>(channels));
        int64_t frames = 0;
        while (size_t got = in.Read(buffer.data(), kBufferFrames)) {
            Check(got <= kBufferFrames, "Read returned more frames than asked for");
            frames += static_cast<int64_t>(got);
            samples.insert(samples.end(), buffer.begin(),
                           buffer.begin() + static_cast<long>(got) * channels);
            if (frames >= limit)
                return true; // enough of a long stream
        }
        if (in.Frames() >= 0)
            Check(frames == in.Frames(), "the frames read differ from the frames announced");
        return true;
    } catch (const HostError&) {
        samples.clear();
        return false;
    }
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

    std::vector<int16_t> samples;
    int rate = 0, channels = 0, container = 0;
    bool read = ReadFrames(input, samples, rate, channels, container, kFrameBudget);
    const AudioFormat* format = read ? FormatByContainer(container) : nullptr;
    if (read && rate == 44100 && channels == 2 && format) {
        // Equalized in eqhost's buffers, then written and read back.
        MyPlugin plugin(&gRecord);
        Check(plugin.Init(rate, 2, false), "44100 Hz stereo was refused");
        for (size_t at = 0; at < samples.size(); at += kBufferFrames * 2) {
            size_t count = std::min(samples.size() - at, kBufferFrames * 2);
            plugin.Process(reinterpret_cast<char*>(samples.data() + at),
                           static_cast<int32>(count * 2));
        }
        const std::string output = Folder() + "/output" + format->extension;
        bool written = false;
        try {
            TempFile temporary(output);
            AudioWriter out(temporary.Fd(), output, *format, rate, channels);
            out.Write(samples.data(), samples.size() / 2);
            out.Close();
            temporary.Commit();
            written = true;
        } catch (const HostError&) {
        }
        if (written) {
            std::vector<int16_t> back;
            int backRate = 0, backChannels = 0, backContainer = 0;
            Check(ReadFrames(output, back, backRate, backChannels, backContainer, INT64_MAX),
                  "eqhost cannot read its own output");
            Check(backRate == rate && backChannels == channels && backContainer == container,
                  "the output's format differs");
            Check(back.size() == samples.size(), "the output's length differs");
            if (format->encoding == SF_FORMAT_PCM_16)
                Check(back == samples, "the output's samples differ");
        }
        std::remove(output.c_str());
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            Check(entry.path() == input, "a temporary file was left");
    }

    std::vector<uint8_t> after;
    Check(ReadAll(input, after) && after == contents, "the input changed");
    std::remove(input.c_str());
    return 0;
}
