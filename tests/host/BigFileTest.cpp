// Files past 4 GiB, without 4 GiB of disk: a WAV input whose 32-bit sizes say
// 0xFFFFFFFF is read to its end, not cut at 4 GiB; a WAV output that would pass 4 GiB
// is written as RF64, and one that is made to pass it anyway is refused before its
// header would wrap.

#include "AudioReader.h"
#include "AudioWriter.h"
#include "HostError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int64_t kFrames = 1200000000; // 16-bit stereo: 4.8 GB

// A canonical 44-byte header with both sizes 0xFFFFFFFF, as ffmpeg writes past 4 GiB,
// and a sparse file of kFrames frames behind it.
void WriteLongWav(const std::string& path) {
    unsigned char header[44] = {'R', 'I', 'F',  'F',  0xFF, 0xFF, 0xFF, 0xFF, 'W',  'A',  'V',
                                'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,    0,
                                2,   0,   0x44, 0xAC, 0,    0,    0x10, 0xB1, 0x02, 0,    4,
                                0,   16,  0,    'd',  'a',  't',  'a',  0xFF, 0xFF, 0xFF, 0xFF};
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, header, sizeof header), static_cast<ssize_t>(sizeof header));
    int16_t last[2] = {1234, -1234};
    ASSERT_EQ(pwrite(fd, last, sizeof last, 44 + (kFrames - 1) * 4), 4);
    close(fd);
}

// The plan for a stereo input of inputFormat, rate and frames, written as format.
OutputPlan Plan(const std::string& output, const AudioFormat& format, int inputFormat, int rate,
                int64_t frames) {
    OutputRequest request;
    request.output = output;
    request.format = &format;
    return PlanOutput(request, SndfileInput("in.wav", inputFormat, rate, 2, frames, true));
}

} // namespace

TEST(BigFiles, AWavWithUnknownSizesIsReadPast4GiB) {
    TempDir dir;
    WriteLongWav(dir.File("long.wav"));
    // libsndfile alone stops at 0xFFFFFFFF bytes.
    SF_INFO info = {};
    SNDFILE* plain = sf_open(dir.File("long.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(info.frames, 0xFFFFFFFFLL / 4);
    sf_close(plain);

    AudioReader in(dir.File("long.wav"));
    EXPECT_EQ(in.Frames(), kFrames);
    EXPECT_TRUE(in.FramesExact());
    EXPECT_EQ(in.Rate(), 44100);
    EXPECT_EQ(in.Channels(), 2);
    std::vector<int16_t> samples(2 * 1000);
    EXPECT_EQ(in.Read(samples.data(), 1000), 1000u);
}

TEST(BigFiles, AWavOutputPast4GiBIsWrittenAsRf64) {
    TempDir dir;
    const AudioFormat& wav = *FormatByName("wav");
    OutputPlan choice =
        Plan(dir.File("out.wav"), wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, kFrames);
    EXPECT_EQ(choice.Format() & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    EXPECT_NE(choice.note.find("RF64"), std::string::npos);
    // Just under: a plain WAV file.
    OutputPlan small = Plan(dir.File("out.wav"), wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                            (int64_t{1} << 30) - 20000);
    EXPECT_EQ(small.Format(), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // From 22050 Hz, the resampled length decides.
    OutputPlan resampled =
        Plan(dir.File("out.wav"), wav, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 22050, 800000000);
    EXPECT_EQ(resampled.Format(), SF_FORMAT_RF64 | SF_FORMAT_PCM_24);

    int fd = open(dir.File("out.wav").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        AudioWriter out(fd, "out.wav", choice, {{SF_STR_TITLE, "big"}});
        std::vector<int16_t> samples(2000, 7);
        out.Write(samples.data(), 1000);
        out.Close();
    }
    close(fd);
    SF_INFO info = {};
    SNDFILE* back = sf_open(dir.File("out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    EXPECT_EQ(info.frames, 1000);
    EXPECT_STREQ(sf_get_string(back, SF_STR_TITLE), "big");
    sf_close(back);

    // AIFF has no 64-bit form: refused before any work.
    EXPECT_THROW(Plan(dir.File("out.aiff"), *FormatByName("aiff"), SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                      44100, kFrames),
                 HostError);
}

// A WAV writer that is handed more than it was told stops before 4 GiB instead of
// wrapping its header: written into a null device the test makes, so that 4 GiB cost no
// disk.
TEST(BigFiles, AWavWriterNeverWrapsItsHeader) {
    TempDir dir;
    std::string node = dir.File("null");
    if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root: " << std::strerror(errno);
    int fd = open(node.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Told of no frame: a WAV file with 32-bit sizes.
    OutputPlan choice =
        Plan("out.wav", *FormatByName("wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 0);
    AudioWriter out(fd, "out.wav", choice);
    std::vector<int16_t> block(2 << 20);
    std::string error;
    try {
        for (int i = 0; i < 2000; i++)
            out.Write(block.data(), 1 << 20);
    } catch (const HostError& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("pass 4 GiB"), std::string::npos) << error;
    EXPECT_LT(out.FramesWritten() * 4, int64_t{1} << 32);
    EXPECT_GE(out.FramesWritten() * 4, (int64_t{1} << 32) - (int64_t{4} << 20));
    close(fd);
}
