// eqhost process on the containers libsndfile does not read, made by ffmpeg in the test
// from a WAV file sox writes: lossless codecs come out as the WAV file itself does,
// lossy ones keep the true length within one codec frame, tags come along, the audio
// tracks of a file are chosen with --track and --all-tracks, and what no reader
// recognises is refused with the reason.

#include "AudioReader.h"
#include "HostFixture.h"
#include "MediaTools.h"
#include "Pipes.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>

namespace {

const BandGains kGains = {-10, 20, 0, 5, -40, 40, 0, 0, 30, -30};

struct Decoded {
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;
    std::vector<short> samples;
    std::map<int, std::string> tags;
};

bool Decode(const std::string& path, Decoded& out) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    out.rate = info.samplerate;
    out.channels = info.channels;
    std::vector<short> buffer(4096 * static_cast<size_t>(info.channels));
    sf_count_t got;
    while ((got = sf_readf_short(file, buffer.data(), 4096)) > 0) {
        out.frames += got;
        out.samples.insert(out.samples.end(), buffer.begin(), buffer.begin() + got * info.channels);
    }
    for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; kind++)
        if (const char* text = sf_get_string(file, kind); text && *text)
            out.tags[kind] = text;
    sf_close(file);
    return true;
}

int Shell(const std::string& command) {
    return std::system(("{ set -e; " + command + "; } >/dev/null 2>&1").c_str());
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// The frames of in.wav, which every case's input is made of.
constexpr int64_t kFrames = 30011;

struct ContainerCase {
    const char* name;
    const char* file;    // the input's name
    const char* options; // ffmpeg's, making it from in.wav (and a video where it has one)
    int rate;            // of in.wav
    int channels;
    // 0: decodes to exactly the samples of in.wav (the output equals the WAV path's);
    // else the most frames the output may differ by: one codec frame.
    int64_t slack;
    int outRate = 0;    // the output's where the codec takes other rates only
    bool tagged = true; // the container holds tags (raw AC-3 holds none)
};

void PrintTo(const ContainerCase& c, std::ostream* os) {
    *os << c.name;
}

class Containers : public HostTest, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(Containers, ReadAsTheWavFileIs) {
    const ContainerCase& c = GetParam();
    WriteGainsFile(Settings(), kGains);
    std::string wav = File("in.wav"), in = File(c.file);
    double seconds = static_cast<double>(kFrames) / c.rate;
    std::string rate = std::to_string(c.rate);
    ASSERT_EQ(Shell("sox -r " + rate + " -n -r " + rate + " -c " + std::to_string(c.channels) +
                    " -b 16 " + Quoted(wav) + " synth " + std::to_string(kFrames) +
                    "s sine 300 sine 1000 vol 0.5"),
              0);
    std::string video = " -f lavfi -i color=c=blue:s=64x48:r=25:d=" + std::to_string(seconds);
    std::string options = c.options;
    bool withVideo = options.find("VIDEO") != std::string::npos;
    if (withVideo)
        options.replace(options.find("VIDEO"), 5, "");
    // Monkey's Audio, which FFmpeg does not write, is made by jmac (without tags).
    std::string make = options == "JMAC"
                           ? "jmac c2 " + Quoted(wav) + " " + Quoted(in) + " >/dev/null"
                           : "ffmpeg -y -i " + Quoted(wav) + (withVideo ? video : "") +
                                 " -metadata title='A title' -metadata artist=Someone " + options +
                                 " " + Quoted(in);
    ASSERT_EQ(Shell(make), 0) << make;

    RunResult viaWav = Host({"process", wav, "-o", File("wav-out.wav")});
    ASSERT_EQ(viaWav.status, 0) << viaWav.err;
    RunResult run = Host({"process", in, "-o", File("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Decoded reference, out;
    ASSERT_TRUE(Decode(File("wav-out.wav"), reference));
    ASSERT_TRUE(Decode(File("out.wav"), out));
    EXPECT_EQ(out.channels, c.channels);
    int outRate = c.outRate ? c.outRate : c.rate;
    EXPECT_EQ(out.rate, outRate);
    if (c.slack == 0) {
        EXPECT_EQ(out.frames, reference.frames);
        EXPECT_TRUE(out.samples == reference.samples) << "the samples differ from the WAV path's";
    } else {
        auto expected =
            static_cast<int64_t>(std::llround(static_cast<double>(kFrames) * outRate / c.rate));
        EXPECT_LE(std::llabs(out.frames - expected), c.slack)
            << out.frames << " frames, " << expected << " expected";
    }
    if (c.tagged) {
        EXPECT_EQ(out.tags[SF_STR_TITLE], "A title");
        EXPECT_EQ(out.tags[SF_STR_ARTIST], "Someone");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Containers,
    ::testing::Values(
        ContainerCase{"alac_m4a", "a.m4a", "-c:a alac", 44100, 2, 0},
        ContainerCase{"alac_m4a_48000_mono", "a.m4a", "-c:a alac", 48000, 1, 0},
        ContainerCase{"wavpack", "a.wv", "-c:a wavpack", 44100, 2, 0},
        ContainerCase{"wavpack_51_96000", "a.wv", "-c:a wavpack", 96000, 6, 0},
        ContainerCase{"tta", "a.tta", "", 44100, 2, 0},
        ContainerCase{"monkeys_audio", "a.ape", "JMAC", 44100, 2, 0, 0, false},
        ContainerCase{"flac_in_matroska", "a.mka", "-c:a flac", 44100, 2, 0},
        ContainerCase{"aac_m4a", "a.m4a", "-c:a aac -b:a 128k", 44100, 2, 1024},
        ContainerCase{"aac_m4a_51", "a.m4a", "-c:a aac", 48000, 6, 1024},
        ContainerCase{"opus_webm", "a.webm", "-c:a libopus", 44100, 2, 960, 48000},
        ContainerCase{"vorbis_mka", "a.mka", "-c:a libvorbis", 44100, 2, 2048},
        ContainerCase{"wma", "a.wma", "-c:a wmav2", 44100, 2, 2048},
        ContainerCase{"ac3", "a.ac3", "", 48000, 2, 1536, 0, false},
        ContainerCase{"eac3", "a.eac3", "", 48000, 2, 1536, 0, false},
        ContainerCase{"mp4_video_aac", "a.mp4", "VIDEO -c:v libx264 -c:a aac", 44100, 2, 1024},
        ContainerCase{"mov_video_alac", "a.mov", "VIDEO -c:v libx264 -c:a alac", 44100, 2, 0},
        ContainerCase{"mkv_video_flac", "a.mkv", "VIDEO -c:v libx264 -c:a flac", 44100, 2, 0},
        ContainerCase{"webm_video_opus", "a.webm", "VIDEO -c:v libvpx-vp9 -c:a libopus", 48000, 2,
                      960},
        ContainerCase{"avi_video_pcm", "a.avi", "VIDEO -c:v mpeg4 -c:a pcm_s16le", 44100, 2, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// An M4A file without an edit list, as iTunes writes them, tells its encoder's delay
// (1024 frames for libavcodec's AAC encoder) and the true length in iTunSMPB: the output
// holds exactly those frames.
TEST_F(HostTest, TheITunesGaplessTagGivesTheTrueLength) {
    std::string wav = File("in.wav"), in = File("in.m4a");
    ASSERT_EQ(Shell("sox -r 44100 -n -c 2 -b 16 " + Quoted(wav) + " synth " +
                    std::to_string(kFrames) + "s sine 300 sine 1000 vol 0.5"),
              0);
    char smpb[64];
    std::snprintf(smpb, sizeof smpb, " 00000000 00000400 00000000 %016llX",
                  static_cast<unsigned long long>(kFrames));
    ASSERT_EQ(Shell("ffmpeg -i " + Quoted(wav) +
                    " -c:a aac -use_editlist 0 -movflags use_metadata_tags -metadata iTunSMPB='" +
                    smpb + "' " + Quoted(in)),
              0);
    RunResult run = Host({"process", in, "-o", File("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    Decoded out;
    ASSERT_TRUE(Decode(File("out.wav"), out));
    EXPECT_EQ(out.frames, kFrames);
}

// A gapless tag that tells of more audio than any file eqhost takes is not believed: the
// output is planned for the audio there is, so that a short file is neither refused as
// too big for an AIFF header nor written as RF64.
TEST_F(HostTest, AnAbsurdGaplessTagIsNotBelieved) {
    std::string wav = File("in.wav"), in = File("in.m4a");
    ASSERT_EQ(Shell("sox -r 44100 -n -c 2 -b 16 " + Quoted(wav) + " synth " +
                    std::to_string(kFrames) + "s sine 300 sine 1000 vol 0.5"),
              0);
    // Two hundred years of frames, and the most the tag can hold.
    for (const char* length : {"0000FFFFFFFFFFFF", "7FFFFFFFFFFFFFFF"}) {
        std::string smpb = std::string(" 00000000 00000400 00000000 ") + length;
        ASSERT_EQ(Shell("ffmpeg -y -i " + Quoted(wav) +
                        " -c:a aac -use_editlist 0 -movflags use_metadata_tags -metadata "
                        "iTunSMPB='" +
                        smpb + "' " + Quoted(in)),
                  0);
        for (const char* out : {"out.aiff", "out.wav"}) {
            RunResult run = Host({"process", in, "-o", File(out), "-y"});
            ASSERT_EQ(run.status, 0) << length << " " << run.err;
            EXPECT_EQ(run.out.find("RF64"), std::string::npos) << length << " " << run.out;
            Decoded decoded;
            ASSERT_TRUE(Decode(File(out), decoded));
            // The encoder's delay and padding are kept: at most two codec frames.
            EXPECT_GE(decoded.frames, kFrames) << length << " " << out;
            EXPECT_LE(decoded.frames, kFrames + 2048) << length << " " << out;
        }
    }
}

// WavPack in Matroska tells its sample format block by block: a file whose first blocks
// hold 32-bit samples and the rest 16-bit ones (two files joined) is read as the same
// samples in one 32-bit WAV file are.
TEST_F(HostTest, ASampleFormatThatChangesMidwayIsConverted) {
    WriteGainsFile(Settings(), kGains);
    std::string wav = File("in.wav"), wide = File("wide.wav"), joined = File("joined.mkv");
    ASSERT_EQ(Shell("sox -r 44100 -n -c 2 -b 16 " + Quoted(wav) + " synth " +
                    std::to_string(kFrames) + "s sine 300 sine 1000 vol 0.5"),
              0);
    ASSERT_EQ(Shell("sox " + Quoted(wav) + " -b 32 " + Quoted(wide)), 0);
    const std::string half = std::to_string(kFrames / 2);
    ASSERT_EQ(Shell("ffmpeg -i " + Quoted(wav) + " -af atrim=end_sample=" + half +
                    " -c:a wavpack -sample_fmt s32p " + Quoted(File("a.wv"))),
              0);
    ASSERT_EQ(Shell("ffmpeg -i " + Quoted(wav) + " -af atrim=start_sample=" + half +
                    " -c:a wavpack -sample_fmt s16p " + Quoted(File("b.wv"))),
              0);
    const std::string list = "file '" + File("a.wv") + "'\nfile '" + File("b.wv") + "'\n";
    WriteFileBytes(File("list.txt"), std::vector<unsigned char>(list.begin(), list.end()));
    ASSERT_EQ(Shell("ffmpeg -f concat -safe 0 -i " + Quoted(File("list.txt")) + " -c copy " +
                    Quoted(joined)),
              0);
    ASSERT_EQ(media::Capture("ffprobe -v error -show_entries frame=sample_fmt -of csv=p=0 " +
                             Quoted(joined) + " | uniq"),
              "s32p\ns16p\n");

    RunResult reference = Host({"process", wide, "-o", File("reference.wav")});
    ASSERT_EQ(reference.status, 0) << reference.err;
    RunResult run = Host({"process", joined, "-o", File("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Decoded expected, out;
    ASSERT_TRUE(Decode(File("reference.wav"), expected));
    ASSERT_TRUE(Decode(File("out.wav"), out));
    EXPECT_EQ(out.frames, kFrames);
    EXPECT_TRUE(out.samples == expected.samples) << "the samples differ from the WAV file's";
}

// A file cut short reads as far as it goes, and the user is told so, as for a WAV file
// whose data stops before its header says: libavformat takes the cut for the end. The
// whole file reads without a word.
TEST_F(HostTest, AFileCutShortIsReportedAsDamaged) {
    std::string wav = File("in.wav");
    ASSERT_EQ(Shell("sox -r 44100 -n -c 2 -b 16 " + Quoted(wav) + " synth 3 sine 300 vol 0.5"), 0);
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"flac.mka", "-c:a flac"},
        {"alac.m4a", "-c:a alac -movflags +faststart"},
        {"tta.tta", ""},
        {"opus.webm", "-c:a libopus"},
    };
    for (const auto& [name, options] : cases) {
        std::string whole = File(name), cut = File(std::string("cut-") + name);
        ASSERT_EQ(Shell("ffmpeg -i " + Quoted(wav) + " " + options + " " + Quoted(whole)), 0);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(ReadFileBytes(whole, bytes));
        bytes.resize(bytes.size() * 6 / 10);
        WriteFileBytes(cut, bytes);

        RunResult run = Host({"process", whole, "-o", File("out.wav"), "-y"});
        ASSERT_EQ(run.status, 0) << name << " " << run.err;
        EXPECT_EQ(run.err, "") << name;
        run = Host({"process", cut, "-o", File("out.wav"), "-y"});
        ASSERT_EQ(run.status, 0) << name << " " << run.err;
        EXPECT_NE(run.err.find(cut + ": damaged: read "), std::string::npos) << name << run.err;
        EXPECT_NE(run.err.find("frames its header announces"), std::string::npos) << run.err;
        Decoded out;
        ASSERT_TRUE(Decode(File("out.wav"), out));
        EXPECT_GT(out.frames, 0) << name;
        EXPECT_LT(out.frames, 3 * 44100 * 7 / 10) << name;
    }
}

// A file that only names another for libavformat to read (a concat list naming a file
// beside it, found from the folder eqhost runs in) is no audio file: the other file is
// not read, whatever it holds.
TEST_F(HostTest, AFileThatNamesAnotherIsNotFollowed) {
    ASSERT_EQ(Shell("sox -n -r 44100 -c 2 " + Quoted(File("other.wav")) + " synth 0.5 sine 300"),
              0);
    const std::string list = "ffconcat version 1.0\nfile other.wav\n";
    WriteFileBytes(File("list.mka"), std::vector<unsigned char>(list.begin(), list.end()));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(File("other.wav")).parent_path());
    RunResult run = Host({"process", File("list.mka"), "-o", File("out.wav")});
    std::filesystem::current_path(before);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find("list.mka: not an audio file eqhost can read"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(File("out.wav")));
}

class Tracks : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // A video with two audio tracks of 0.25 s and 0.5 s at 44100 Hz.
        ASSERT_EQ(Shell("ffmpeg -f lavfi -i color=c=red:s=64x48:d=0.5 -f lavfi -i "
                        "sine=300:d=0.25 -f lavfi -i sine=500:d=0.5 -map 0 -map 1 -map 2 "
                        "-c:v libx264 -c:a flac " +
                        Quoted(File("two.mkv"))),
                  0);
    }

    int64_t FramesOf(const std::string& path) {
        Decoded decoded;
        return Decode(path, decoded) ? decoded.frames : -1;
    }
};

TEST_F(Tracks, FirstByDefaultAndOthersByNumber) {
    const std::vector<std::pair<std::vector<std::string>, int64_t>> cases = {
        {{}, 11025},
        {{"--track", "1"}, 11025},
        {{"--track", "2"}, 22050},
    };
    for (const auto& [options, frames] : cases) {
        std::vector<std::string> args = {"process", File("two.mkv"), "-o", File("out.wav"), "-y"};
        args.insert(args.end(), options.begin(), options.end());
        RunResult run = Host(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(FramesOf(File("out.wav")), frames) << (options.empty() ? "" : options[1]);
    }
}

TEST_F(Tracks, ATrackThatIsNotThereIsAnError) {
    RunResult run = Host({"process", File("two.mkv"), "-o", File("out.wav"), "--track", "3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--track 3: the file has 2 audio tracks"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(File("out.wav")));
    ASSERT_EQ(Shell("sox -n -r 44100 -c 1 " + Quoted(File("one.wav")) + " synth 0.1 sine 300"), 0);
    run = Host({"process", File("one.wav"), "-o", File("out.wav"), "--track", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--track 2: the file has 1 audio track"), std::string::npos) << run.err;
    run = Host({"process", File("one.wav"), "-o", File("out.wav"), "--track", "1", "--all-tracks"});
    EXPECT_EQ(run.status, 2) << run.err;
}

TEST_F(Tracks, AllTracksEachToItsOwnOutput) {
    ASSERT_EQ(Shell("sox -n -r 44100 -c 1 " + Quoted(File("one.wav")) + " synth 0.1 sine 300"), 0);
    RunResult run = Host({"process", File("two.mkv"), File("one.wav"), "--output-dir", File("out"),
                          "--format", "wav", "--all-tracks"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FramesOf(File("out/two.track1.wav")), 11025);
    EXPECT_EQ(FramesOf(File("out/two.track2.wav")), 22050);
    EXPECT_EQ(FramesOf(File("out/one.wav")), 4410); // one track: the name it would have
    EXPECT_NE(run.out.find("3 files: 3 processed"), std::string::npos) << run.out;
}

// What neither libsndfile nor libavformat can read is refused, with the reason, and
// the rest of the batch goes on.
TEST_F(HostTest, UnreadableInputsAreRefusedWithTheReason) {
    ASSERT_EQ(Shell("sox -n -r 44100 -c 2 " + Quoted(File("good.wav")) + " synth 0.1 sine 300"), 0);
    // A video without audio, and text.
    ASSERT_EQ(Shell("ffmpeg -f lavfi -i color=c=red:s=64x48:d=0.2 -c:v libx264 " +
                    Quoted(File("silent.mp4"))),
              0);
    WriteFileBytes(File("notes.m4a"), std::vector<unsigned char>(4000, 'x'));
    RunResult run = Host({"process", File("good.wav"), File("silent.mp4"), File("notes.m4a"),
                          "--output-dir", File("out"), "--format", "wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("3 files: 1 processed, 0 skipped, 2 refused, 0 failed"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("silent.mp4: not an audio file eqhost can read: it holds no audio"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("notes.m4a: not an audio file eqhost can read: libsndfile does not "
                           "recognise its format"),
              std::string::npos)
        << run.err;
}

// The default output of an input libsndfile does not read names its container, which
// eqhost cannot write yet: the user is told to choose one.
TEST_F(HostTest, AnFfmpegInputIsWrittenInItsOwnContainerAndCodecByDefault) {
    ASSERT_EQ(Shell("ffmpeg -f lavfi -i sine=300:d=0.2 -c:a alac " + Quoted(File("a.m4a"))), 0);
    RunResult run = Host({"process", File("a.m4a"), "--output-dir", File("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(media::Probe(File("out/a.m4a"), "stream=codec_name"), "alac\n");
}

// What the reader tells the output's plan of an input: the demuxer, the codec and the
// stream read, whether other streams come with it, and a compressed input's bit rate
// (libsndfile's inputs too), within a tenth of what it was encoded at.
TEST_F(HostTest, TheReaderNamesDemuxerCodecStreamAndBitRate) {
    const struct {
        const char* file;
        const char* make; // ffmpeg's options after the sine input
        const char* demuxer;
        const char* codec;
        int stream;
        bool others;
        int64_t bitRate; // 0: not compressed, or not checked
    } cases[] = {
        {"a.m4a", "-c:a aac -b:a 128k", "mov,mp4,m4a,3gp,3g2,mj2", "aac", 0, false, 128000},
        {"b.m4a", "-c:a alac", "mov,mp4,m4a,3gp,3g2,mj2", "alac", 0, false, 0},
        {"c.mp4", "-f lavfi -i color=s=64x48:d=2 -map 1 -map 0 -c:v libx264 -c:a aac -b:a 96k",
         "mov,mp4,m4a,3gp,3g2,mj2", "aac", 1, true, 96000},
        {"d.webm", "-c:a libopus -b:a 64k", "matroska,webm", "opus", 0, false, 0},
        {"e.mp3", "-c:a libmp3lame -b:a 192k", "", "", -1, false, 192000},
        {"f.wav", "-c:a pcm_s16le", "", "", -1, false, 0},
    };
    for (const auto& c : cases) {
        std::string path = File(c.file);
        ASSERT_EQ(
            Shell("ffmpeg -f lavfi -i sine=500:d=2 " + std::string(c.make) + " " + Quoted(path)), 0)
            << c.file;
        AudioReader in(path);
        const FfmpegInput* av = in.Ffmpeg();
        EXPECT_EQ(av != nullptr, c.stream >= 0) << c.file;
        EXPECT_EQ(in.Format() == 0, c.stream >= 0) << c.file;
        if (av) {
            EXPECT_EQ(av->Demuxer(), c.demuxer) << c.file;
            EXPECT_EQ(av->Codec(), c.codec) << c.file;
            EXPECT_EQ(av->Stream(), c.stream) << c.file;
            EXPECT_EQ(av->OtherStreams(), c.others) << c.file;
        }
        if (c.bitRate > 0) {
            EXPECT_NEAR(static_cast<double>(in.BitRate()), static_cast<double>(c.bitRate),
                        0.1 * static_cast<double>(c.bitRate))
                << c.file;
        } else if (!av) {
            EXPECT_EQ(in.BitRate(), 0) << c.file;
        }
    }
}

// A float file may hold what no sample is: both readers hand on not-a-number as silence
// and an infinity as full scale of its sign, as floats and as 16 bits, so nothing after
// them (resamplers, writers) meets one. The same samples in a WAV file (libsndfile) and
// copied into Matroska (FFmpeg).
TEST_F(HostTest, SamplesThatAreNotFiniteAreReadAsSilenceOrFullScale) {
    const float kIn[] = {0.5f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), -0.25f};
    const float kFloats[] = {0.5f, 0.0f, 1.0f, -1.0f, -0.25f};
    const short kShorts[] = {16384, 0, 32767, -32768, -8192};
    const std::string wav = File("odd.wav"), mka = File("odd.mka");
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    ASSERT_EQ(sf_writef_float(file, kIn, 5), 5);
    sf_close(file);
    ASSERT_EQ(Shell("ffmpeg -i " + Quoted(wav) + " -c:a copy " + Quoted(mka)), 0);
    for (const std::string& path : {wav, mka}) {
        {
            AudioReader in(path);
            ASSERT_EQ(in.Ffmpeg() != nullptr, path == mka);
            float floats[8] = {};
            ASSERT_EQ(in.Read(floats, 8), 5u) << path;
            for (int i = 0; i < 5; i++)
                EXPECT_EQ(floats[i], kFloats[i]) << path << " sample " << i;
        }
        AudioReader in(path);
        short shorts[8] = {};
        ASSERT_EQ(in.Read(shorts, 8), 5u) << path;
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(shorts[i], kShorts[i]) << path << " sample " << i;
    }
}

// A Matroska file whose header says more than any audio holds: eqhost refuses it as
// unreadable instead of taking the header's word.
TEST_F(HostTest, AbsurdHeadersAreRefused) {
    ASSERT_EQ(Shell("ffmpeg -f lavfi -i sine=300:d=0.2 -c:a pcm_s16le " + Quoted(File("a.mka"))),
              0);
    std::vector<unsigned char> made;
    ASSERT_TRUE(ReadFileBytes(File("a.mka"), made));
    // An element's id and 8-byte size, then a big-endian double.
    auto patched = [&](std::vector<unsigned char> id, double from, double to) {
        auto bytesOf = [](double value) {
            uint64_t bits;
            std::memcpy(&bits, &value, 8);
            std::vector<unsigned char> out;
            for (int shift = 56; shift >= 0; shift -= 8)
                out.push_back(static_cast<unsigned char>(bits >> shift));
            return out;
        };
        id.push_back(0x88);
        std::vector<unsigned char> old = id, now = id, bytes = made;
        for (unsigned char b : bytesOf(from))
            old.push_back(b);
        for (unsigned char b : bytesOf(to))
            now.push_back(b);
        auto at = std::search(bytes.begin(), bytes.end(), old.begin(), old.end());
        EXPECT_NE(at, bytes.end());
        if (at != bytes.end())
            std::copy(now.begin(), now.end(), at);
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    } cases[] = {
        {"rate.mka", patched({0xB5}, 44100.0, 1e9),
         "1 channel at 1000000000 Hz is more than eqhost takes (1024 channels, 768000 Hz)"},
        // The duration in milliseconds: three hundred years.
        {"long.mka", patched({0x44, 0x89}, 200.0, 1e13), "it announces 2777777 hours of audio"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(File(c.name), c.bytes);
        RunResult run = Host({"process", File(c.name), "-o", File("out.wav")});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(
            run.err.find(std::string(c.name) + ": not an audio file eqhost can read: " + c.reason),
            std::string::npos)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(File("out.wav"))) << c.name;
    }
}

struct PipeCase {
    const char* name;
    const char* options; // ffmpeg's, making the input from ten seconds of noise
    bool reads;          // else a clear error: the file must be given as a file
};

void PrintTo(const PipeCase& c, std::ostream* os) {
    *os << c.name;
}

class PipedContainers : public HostTest, public ::testing::WithParamInterface<PipeCase> {};

// A pipe of more than eqhost keeps of a stream is read where its container needs no
// seek back, and refused at once, naming the cure, where it does: an MP4 file whose
// index follows its audio.
TEST_P(PipedContainers, AreReadOrRefusedAtOnce) {
    const PipeCase& c = GetParam();
    std::string in = File("in"), fifo = File("fifo");
    ASSERT_EQ(Shell("ffmpeg -f lavfi -i anoisesrc=d=10:a=0.3:r=48000 -ac 2 " +
                    std::string(c.options) + " " + Quoted(in)),
              0);
    ASSERT_GT(std::filesystem::file_size(in), 1u << 20); // more than a stream keeps
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(in, bytes));
    ASSERT_TRUE(MakeFifo(fifo));
    FifoWriter writer(fifo, bytes);
    RunOptions options;
    options.stdinPath = fifo;
    RunResult run =
        RunHost({"process", "-", "-o", File("out.wav"), "--settings-dir", Settings()}, options);
    if (c.reads) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Decoded out;
        ASSERT_TRUE(Decode(File("out.wav"), out));
        EXPECT_EQ(out.frames, 480000);
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("standard input: this file cannot be read from a pipe: its "
                               "container needs to seek further back than eqhost keeps; give "
                               "it as a file"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(File("out.wav")));
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, PipedContainers,
                         ::testing::Values(PipeCase{"m4a_index_first",
                                                    "-c:a alac -movflags +faststart -f mp4", true},
                                           PipeCase{"m4a_index_last", "-c:a alac -f mp4", false},
                                           PipeCase{"matroska_flac", "-c:a flac -f matroska", true},
                                           PipeCase{"wavpack", "-c:a wavpack -f wv", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// Every file of Debian's sound themes, with one file of each container read through
// libavformat, goes through one batch without a refusal. The themes are dependencies of
// the tests (scripts/install-deps.sh): a missing one fails the test.
TEST_F(HostTest, EverySoundThemeFileAndEveryContainerInOneBatch) {
    std::string in = File("in");
    std::filesystem::create_directories(in);
    // Links under numbered names: the themes share names (bell.oga ...).
    std::string link =
        "n=0; for p in sound-theme-freedesktop oxygen-sounds deepin-sound-theme "
        "yaru-theme-sound; do dpkg-query -W -f='${db:Status-Status}' $p | grep -qx installed; "
        "for f in $(dpkg -L $p | grep '^/usr/share/sounds/.*\\.\\(oga\\|ogg\\|wav\\)$'); "
        "do n=$((n+1)); ln -s \"$f\" " +
        Quoted(in) + "/$n-$(basename \"$f\"); done; done; test $n -ge 100";
    ASSERT_EQ(Shell(link), 0) << "the sound themes are not all installed: run "
                                 "scripts/install-deps.sh";
    const std::vector<std::pair<const char*, const char*>> made = {
        {"alac.m4a", "-c:a alac"},
        {"aac.m4a", "-c:a aac"},
        {"wavpack.wv", "-c:a wavpack"},
        {"tta.tta", ""},
        {"opus.webm", "-c:a libopus"},
        {"vorbis.mka", "-c:a libvorbis"},
        {"wma.wma", "-c:a wmav2"},
        {"ac3.ac3", ""},
        {"eac3.eac3", ""},
        {"flac.mkv", "-c:a flac"},
        {"avi.avi", "-c:a pcm_s16le"},
        // A codec FFmpeg has no stable encoder for: written as M4A.
        {"dts.dts", "-strict -2 -c:a dca"},
    };
    for (const auto& [name, options] : made)
        ASSERT_EQ(Shell("ffmpeg -f lavfi -i sine=400:d=0.2:r=48000 -ac 2 " + std::string(options) +
                        " " + Quoted(in + "/" + name)),
                  0)
            << name;
    ASSERT_EQ(Shell("ffmpeg -f lavfi -i sine=400:d=0.2 -f lavfi -i color=s=64x48:d=0.2 -c:v "
                    "libx264 -c:a aac " +
                    Quoted(in + "/video.mp4")),
              0);
    ASSERT_EQ(Shell("ffmpeg -f lavfi -i sine=400:d=0.2 -f lavfi -i color=s=64x48:d=0.2 -c:v "
                    "mpeg4 -c:a libmp3lame " +
                    Quoted(in + "/clip.avi")),
              0);
    // Lossless, without a stable encoder either: written as FLAC. (libavformat tells a
    // raw MLP stream by a second of it.)
    ASSERT_EQ(Shell("ffmpeg -f lavfi -i sine=400:d=1:r=48000 -ac 2 -strict -2 -c:a mlp " +
                    Quoted(in + "/mlp.mlp")),
              0);
    // Monkey's Audio, which no FFmpeg encoder writes: read, and written as FLAC.
    ASSERT_EQ(Shell("sox -n -r 44100 -c 2 -b 16 " + Quoted(File("ape.wav")) +
                    " synth 0.2 sine 400 && jmac c2 " + Quoted(File("ape.wav")) + " " +
                    Quoted(in + "/ape.ape") + " >/dev/null"),
              0);
    std::vector<std::string> args = {"process"};
    std::vector<std::string> names = ListFolder(in);
    for (const std::string& name : names)
        args.push_back(in + "/" + name);
    args.insert(args.end(), {"--output-dir", File("out"), "--format", "wav"});
    RunResult run = Host(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string count = std::to_string(names.size());
    EXPECT_NE(
        run.out.find(count + " files: " + count + " processed, 0 skipped, 0 refused, 0 failed"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(ListFolder(File("out")).size(), names.size());

    // Each in its own container and codec where eqhost writes them, else FLAC or M4A.
    args.resize(args.size() - 4);
    args.insert(args.end(), {"--output-dir", File("own")});
    RunResult own = Host(args);
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.err, "");
    EXPECT_NE(
        own.out.find(count + " files: " + count + " processed, 0 skipped, 0 refused, 0 failed"),
        std::string::npos)
        << own.out;
    std::vector<std::string> outputs = ListFolder(File("own"));
    EXPECT_EQ(outputs.size(), names.size());
    for (const char* name : {"wma.wma", "ac3.ac3", "eac3.eac3", "tta.tta", "avi.avi", "clip.avi",
                             "flac.mkv", "mlp.flac", "dts.m4a", "ape.flac"})
        EXPECT_NE(std::find(outputs.begin(), outputs.end(), name), outputs.end()) << name;
}

} // namespace
