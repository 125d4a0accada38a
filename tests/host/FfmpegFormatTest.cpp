// eqhost process into the containers libavformat writes, on inputs sox and ffmpeg
// make: ALAC and WavPack hold exactly what a WAV output holds, AAC, Opus and Vorbis
// keep the length within a codec frame, tags and cover art reach an M4A file, and a
// lossy output keeps the input's bit rate.

#include "HostFixture.h"
#include "MediaTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace media;

struct LosslessCase {
    const char* name;
    const char* make; // IN is the input
    const char* input;
    const char* output;
    const char* format;       // --format, or null: by the output's name
    const char* sampleFormat; // what the output's decoder gives
};

void PrintTo(const LosslessCase& c, std::ostream* os) {
    *os << c.name;
}

class Lossless : public HostTest, public ::testing::WithParamInterface<LosslessCase> {};

TEST_P(Lossless, HoldsWhatTheWavOutputHolds) {
    const LosslessCase& c = GetParam();
    std::string in = File(c.input);
    std::string make = c.make;
    make.replace(make.find("IN"), 2, Quoted(in));
    ASSERT_EQ(Shell(make), 0) << make;
    RunResult wav = Host({"process", in, "-o", File("out.wav")});
    ASSERT_EQ(wav.status, 0) << wav.err;
    std::vector<std::string> args = {"process", in, "-o", File(c.output)};
    if (c.format) {
        args.push_back("--format");
        args.push_back(c.format);
    }
    RunResult run = Host(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Probe(File(c.output), "stream=sample_fmt"), std::string(c.sampleFormat) + "\n");
    std::string expected = DecodedMd5(File("out.wav"));
    ASSERT_NE(expected, "");
    EXPECT_EQ(DecodedMd5(File(c.output)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Lossless,
    ::testing::Values(
        LosslessCase{"alac_16_bits", "sox -n -r 44100 -c 2 -b 16 IN synth 1 sine 300 sine 2000",
                     "a.wav", "out.m4a", "alac", "s16p"},
        LosslessCase{"alac_24_bits_96000",
                     "sox -n -r 96000 -c 2 -b 24 IN synth 1 sine 300 sine 5000", "a.wav", "out.m4a",
                     "alac", "s32p"},
        LosslessCase{"wavpack_16_bits", "sox -n -r 44100 -c 1 -b 16 IN synth 1 sine 300", "a.wav",
                     "out.wv", nullptr, "s16p"},
        LosslessCase{"wavpack_24_bit_flac_6_channels",
                     "ffmpeg -v error -f lavfi -i sine=500:d=1:r=48000 -ac 6 -c:a flac "
                     "-sample_fmt s32 -bits_per_raw_sample 24 IN",
                     "a.flac", "out.wv", nullptr, "s32p"},
        LosslessCase{"wavpack_from_float",
                     "sox -n -r 44100 -c 2 -e floating-point -b 32 IN "
                     "synth 1 sine 300",
                     "a.wav", "out.wv", "wv", "s32p"}),
    [](const auto& param) { return std::string(param.param.name); });

struct LossyCase {
    const char* name;
    const char* output;
    const char* codec;
    int rate;  // the output's
    int frame; // the codec's frame, in frames at the output's rate
};

void PrintTo(const LossyCase& c, std::ostream* os) {
    *os << c.name;
}

class Lossy : public HostTest, public ::testing::WithParamInterface<LossyCase> {};

TEST_P(Lossy, KeepsTheLengthWithinAFrame) {
    const LossyCase& c = GetParam();
    std::string in = File("in.wav");
    // 1.3 s: no whole number of any codec's frames.
    ASSERT_EQ(Shell("sox -n -r 44100 -c 2 -b 16 " + Quoted(in) + " synth 1.3 sine 440"), 0);
    RunResult run = Host({"process", in, "-o", File(c.output)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Probe(File(c.output), "stream=codec_name,sample_rate"),
              std::string(c.codec) + "," + std::to_string(c.rate) + "\n");
    long expected = std::lround(1.3 * c.rate);
    EXPECT_NEAR(DecodedFrames(File(c.output)), expected, c.frame);
    EXPECT_NE((run.out + run.err).find("transparent for the codec"), std::string::npos)
        << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Lossy,
    ::testing::Values(LossyCase{"aac_in_m4a", "out.m4a", "aac", 44100, 1024},
                      LossyCase{"aac_in_mp4", "out.mp4", "aac", 44100, 1024},
                      LossyCase{"opus_in_webm", "out.webm", "opus", 48000, 960},
                      LossyCase{"vorbis_in_mka", "out.mka", "vorbis", 44100, 2048}),
    [](const auto& param) { return std::string(param.param.name); });

// A FLAC file's title, cover picture and other tags, and a WAV file's title, reach an
// M4A output, with ReplayGain values measured anew.
TEST_F(HostTest, TitleCoverArtAndReplayGainReachAnM4aFile) {
    ASSERT_TRUE(MakeFlacWithCover(File("."), "-metadata title='A song' -metadata album=Album "
                                             "-metadata REPLAYGAIN_TRACK_GAIN='-3.00 dB' "
                                             "-metadata REPLAYGAIN_TRACK_PEAK=0.5"));
    ASSERT_EQ(Shell("sox -n -r 44100 -c 2 -b 16 " + Quoted(File("in.wav")) + " synth 1 sine 440"),
              0);
    ASSERT_EQ(Shell("ffmpeg -v error -i " + Quoted(File("in.wav")) +
                    " -metadata title='A take' -c copy " + Quoted(File("titled.wav"))),
              0);
    for (const char* format : {"m4a", "alac"}) {
        std::string out = File(std::string("flac-") + format + ".m4a");
        RunResult run = Host({"process", File("in.flac"), "-o", out, "--format", format});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Probe(out, "format_tags=title"), "A song\n") << format;
        EXPECT_EQ(Probe(out, "format_tags=album"), "Album\n") << format;
        // ReplayGain measured anew on the output, which a player decodes.
        std::string gain = Probe(out, "format_tags=REPLAYGAIN_TRACK_GAIN");
        EXPECT_NE(gain.find(" dB"), std::string::npos) << gain;
        EXPECT_EQ(gain.find("-3.00"), std::string::npos) << gain;
        EXPECT_NE(run.out.find("ReplayGain recomputed"), std::string::npos) << run.out;
        Shell("ffmpeg -v error -i " + Quoted(out) + " -map 0:v -c copy -f image2 " +
              Quoted(out + ".png"));
        EXPECT_EQ(FileBytesOrNone(out + ".png"), FileBytesOrNone(File("cover.png"))) << format;
    }
    RunResult run = Host({"process", File("titled.wav"), "-o", File("wav.m4a")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Probe(File("wav.m4a"), "format_tags=title"), "A take\n");
}

// An MP3 input's bit rate is kept: at a constant rate at or above it in an MP3 output,
// and as it is in an AAC one; --quality still chooses.
TEST_F(HostTest, ALossyOutputKeepsTheInputsBitRate) {
    std::string in = File("in.mp3");
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i anoisesrc=d=4:r=44100:a=0.2 -ac 2 -c:a "
                    "libmp3lame -b:a 192k " +
                    Quoted(in)),
              0);
    auto bitRate = [](const std::string& path) {
        return std::atol(Probe(path, "stream=bit_rate").c_str());
    };
    ASSERT_GT(bitRate(in), 185000);
    for (const char* output : {"out.mp3", "out.m4a"}) {
        RunResult run = Host({"process", in, "-o", File(output)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_GE(bitRate(File(output)), bitRate(in) * 97 / 100) << output << "\n" << run.err;
        EXPECT_LE(bitRate(File(output)), bitRate(in) * 125 / 100) << output << "\n" << run.err;
    }
    RunResult low = Host({"process", in, "-o", File("low.mp3"), "--quality", "0"});
    ASSERT_EQ(low.status, 0) << low.err;
    EXPECT_LT(bitRate(File("low.mp3")), 150000);
}

} // namespace

namespace {

using namespace media;

// A batch writes its M4A, WavPack and WebM outputs side by side, on several jobs at once.
TEST_F(HostTest, ABatchWritesTheseContainersOnSeveralJobs) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; i++) {
        std::string in = File("in" + std::to_string(i) + ".wav");
        ASSERT_EQ(Shell("sox -n -r 44100 -c 2 -b 16 " + Quoted(in) + " synth 0." +
                        std::to_string(i + 3) + " sine " + std::to_string(300 + 100 * i)),
                  0);
        inputs.push_back(in);
    }
    for (const char* format : {"m4a", "wv", "webm"}) {
        std::vector<std::string> args = {"process"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        std::string folder = File(std::string("out-") + format);
        args.insert(args.end(), {"--output-dir", folder, "--format", format, "-j", "4"});
        RunResult run = Host(args);
        ASSERT_EQ(run.status, 0) << run.err;
        for (int i = 0; i < 6; i++) {
            std::string out = folder + "/in" + std::to_string(i) + "." + format;
            int rate = std::string(format) == "webm" ? 48000 : 44100;
            EXPECT_NEAR(DecodedFrames(out), (i + 3) * rate / 10.0, 1024) << out;
        }
    }
}

} // namespace

namespace {

using namespace media;

// A FLAC file's tags beyond libsndfile's own reach every container libavformat writes.
TEST_F(HostTest, TagsReachEveryContainerLibavformatWrites) {
    std::string in = File("in.flac");
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i sine=440:d=1:r=44100 -ac 2 -metadata title=T "
                    "-metadata composer=Someone " +
                    Quoted(in)),
              0);
    for (const char* name : {"out.m4a", "out.wv", "out.webm", "out.mka"}) {
        RunResult run = Host({"process", in, "-o", File(name)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_EQ(Probe(File(name), "format_tags=title"), "T\n") << name;
        EXPECT_EQ(Probe(File(name), "format_tags=composer"), "Someone\n") << name;
    }
}

} // namespace
