// The reader's count of the frames a header announces: a file (or a short stream, read
// whole) whose audio ends before its header says is truncated in every container whose
// header gives the audio's size, and one whose header leaves the size open is not.

#include "AudioReader.h"
#include "HostHarness.h"
#include "TempDir.h"

#include <sndfile.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kFrames = 8000;

struct Read {
    int64_t announced = 0;
    bool exact = false;
    int64_t frames = 0;
    std::string shortfall;
};

Read ReadAll(AudioReader& in) {
    std::vector<float> buffer(4096 * static_cast<size_t>(in.Channels()));
    while (in.Read(buffer.data(), 4096) > 0) {
    }
    return {in.Frames(), in.FramesExact(), in.FramesRead(), in.Shortfall()};
}

// The bytes through a pipe, all written before the reader starts (they fit in its buffer).
Read ReadThroughPipe(const std::vector<unsigned char>& bytes) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
    Read read;
    {
        AudioReader in(ends[0], "pipe");
        read = ReadAll(in);
    }
    close(ends[0]);
    return read;
}

// A file of kFrames 16-bit stereo frames in format, as libsndfile writes it.
std::vector<unsigned char> Written(const TempDir& dir, int format) {
    std::string path = dir.File("whole");
    WriteAudio(path, Audio{44100, 2, format, TestNoise(kFrames, 5)});
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(ReadFileBytes(path, bytes));
    return bytes;
}

void Put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value, bool big) {
    for (int i = 0; i < 4; i++)
        bytes[at + static_cast<size_t>(i)] =
            static_cast<unsigned char>(value >> (big ? 24 - 8 * i : 8 * i));
}

} // namespace

TEST(AudioReaderTest, ATruncatedFileAnnouncesTheFramesItsHeaderClaims) {
    const struct {
        const char* name;
        int format;
    } cases[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"wavex", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
        {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
        {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
        // The SSND chunk's offset and block size are no audio, nor CAF's edit count.
        {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
        {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = Written(dir, c.format);
        std::string path = dir.File(c.name);
        WriteFileBytes(path, bytes);
        {
            AudioReader in(path);
            Read whole = ReadAll(in);
            EXPECT_EQ(whole.announced, kFrames);
            EXPECT_EQ(whole.frames, kFrames);
            EXPECT_EQ(whole.shortfall, "");
        }
        // A tenth cut off: libsndfile refuses a CAF file that lost much more.
        bytes.resize(bytes.size() * 9 / 10);
        WriteFileBytes(path, bytes);
        AudioReader in(path);
        for (const Read& cut : {ReadAll(in), ReadThroughPipe(bytes)}) {
            EXPECT_EQ(cut.announced, kFrames);
            EXPECT_TRUE(cut.exact);
            EXPECT_GT(cut.frames, 0);
            EXPECT_LT(cut.frames, kFrames);
            EXPECT_NE(cut.shortfall.find(": truncated: read " + std::to_string(cut.frames) +
                                         " of 8000 frames the header announces"),
                      std::string::npos)
                << cut.shortfall;
        }
    }
}

TEST(AudioReaderTest, AHeaderThatLeavesTheLengthOpenAnnouncesWhatTheFileHolds) {
    const struct {
        const char* name;
        int format;
        size_t at; // the audio's size field
        uint32_t size;
        bool big;
    } cases[] = {
        {"wav 0xFFFFFFFF", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 40, 0xFFFFFFFF, false},
        {"wav by sox to a pipe", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 40, 0x7FFFF000, false},
        {"au 0xFFFFFFFF", SF_FORMAT_AU | SF_FORMAT_PCM_16, 8, 0xFFFFFFFF, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = Written(dir, c.format);
        Put32(bytes, c.at, c.size, c.big);
        bytes.resize(bytes.size() * 6 / 10);
        std::string path = dir.File("open");
        WriteFileBytes(path, bytes);
        AudioReader in(path);
        Read read = ReadAll(in);
        EXPECT_EQ(read.announced, read.frames);
        EXPECT_GT(read.frames, 0);
        EXPECT_EQ(read.shortfall, "");
    }
}

// sox, writing to a pipe, gives a size just under a mark of its own, rounded down to
// whole frames: each of its headers read whole from the pipe it wrote to (as a file and
// as a short stream) announces the frames it holds.
TEST(AudioReaderTest, SoxsHeadersWrittenToAPipeAreNoTruncatedFiles) {
    TempDir dir;
    for (const char* options :
         {"-c 2 -b 16 -t wav", "-c 2 -b 24 -t wav", "-c 3 -b 16 -t wav", "-c 1 -b 24 -t wav",
          "-c 2 -b 16 -t aiff", "-c 2 -b 24 -t aiff", "-c 1 -b 24 -t aiff", "-c 3 -b 8 -t aifc"}) {
        SCOPED_TRACE(options);
        std::string path = dir.File("sox");
        std::string command = std::string("sox -n -r 44100 ") + options +
                              " - synth 0.1 sine 440 2>/dev/null | cat > '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes));
        AudioReader in(path);
        for (const Read& read : {ReadAll(in), ReadThroughPipe(bytes)}) {
            EXPECT_EQ(read.frames, 4410);
            EXPECT_EQ(read.announced, 4410);
            EXPECT_EQ(read.shortfall, "");
        }
    }
}
