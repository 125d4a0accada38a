// eqhost process on the inputs whose container is WMA, AC-3, E-AC-3, TTA, AVI or
// Matroska, made by ffmpeg in the test, each kept in its own container and codec by a
// batch: TTA and FLAC in Matroska as exactly what the WAV path gives, the lossy codecs
// within a frame of the length at least at the input's bit rate, a video packet for
// packet; and inputs
// whose codec FFmpeg cannot encode, written as FLAC or M4A under their new extension
// with the reason in the summary, and refused in place.

#include "HostFixture.h"
#include "MediaTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace media;

double Duration(const std::string& path) {
    return std::atof(Probe(path, "format=duration").c_str());
}

long BitRate(const std::string& path) {
    return std::atol(Probe(path, "stream=bit_rate -select_streams a:0").c_str());
}

struct KeptCase {
    const char* name;
    const char* input;   // its name: the batch's output has the same
    const char* options; // ffmpeg's, making it from a 1.3 s tone
    int rate;
    const char* codec;
    int frame; // the codec's frame, in frames
};

void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.name;
}

class KeptLossy : public HostTest, public ::testing::WithParamInterface<KeptCase> {};

// A batch (--output-dir, no --format) keeps the input's container and codec, the
// length within a codec frame and at least the input's bit rate.
TEST_P(KeptLossy, ContainerCodecLengthAndBitRate) {
    const KeptCase& c = GetParam();
    std::string in = File(c.input);
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i sine=440:d=1.3:r=" + std::to_string(c.rate) +
                    " -ac 2 " + c.options + " " + Quoted(in)),
              0);
    RunResult run = Host({"process", in, "--output-dir", File("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string out = File("out/") + c.input;
    EXPECT_EQ(Probe(out, "stream=codec_name,sample_rate"),
              std::string(c.codec) + "," + std::to_string(c.rate) + "\n");
    EXPECT_NEAR(DecodedFrames(out), DecodedFrames(in), c.frame);
    EXPECT_GE(BitRate(out), BitRate(in) * 97 / 100) << run.out;
    EXPECT_NE(run.out.find("the input's bit rate"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, KeptLossy,
    ::testing::Values(KeptCase{"wma", "in.wma", "-c:a wmav2 -b:a 128k", 44100, "wmav2", 2048},
                      KeptCase{"ac3", "in.ac3", "-c:a ac3 -b:a 192k", 48000, "ac3", 1536},
                      KeptCase{"eac3", "in.eac3", "-c:a eac3 -b:a 160k", 48000, "eac3", 1536}),
    [](const auto& param) { return std::string(param.param.name); });

// A TTA file stays TTA, and FLAC in Matroska stays so, each holding exactly what the
// WAV path gives for the same PCM, at the input's resolution.
TEST_F(HostTest, LosslessFilesHoldWhatTheWavPathGives) {
    const struct {
        const char* extension;
        const char* codec;
    } kinds[] = {{".tta", "tta"}, {".mka", "flac"}};
    for (const auto& kind : kinds)
        for (const char* bits : {"16", "24"}) {
            std::string wav = File(std::string("in") + bits + ".wav");
            std::string in = File(std::string("in") + bits + kind.extension);
            ASSERT_EQ(Shell("sox -n -r 44100 -c 2 -b " + std::string(bits) + " " + Quoted(wav) +
                            " synth 1.3 sine 300 sine 3000"),
                      0);
            ASSERT_EQ(Shell("ffmpeg -y -v error -i " + Quoted(wav) + " -c:a " + kind.codec + " " +
                            Quoted(in)),
                      0);
            const std::string wavOut = File(std::string("wav-") + kind.codec);
            const std::string outDir = File(std::string("out-") + kind.codec);
            RunResult viaWav = Host({"process", wav, "--output-dir", wavOut});
            ASSERT_EQ(viaWav.status, 0) << viaWav.err;
            RunResult run = Host({"process", in, "--output-dir", outDir});
            ASSERT_EQ(run.status, 0) << run.err;
            std::string out = outDir + "/in" + bits + kind.extension;
            EXPECT_EQ(Probe(out, "stream=codec_name,bits_per_raw_sample"),
                      std::string(kind.codec) + "," + bits + "\n");
            std::string expected = DecodedMd5(wavOut + "/in" + bits + ".wav");
            ASSERT_NE(expected, "");
            EXPECT_EQ(DecodedMd5(out), expected) << kind.extension << " " << bits;
        }
}

class KeptVideo : public HostTest, public ::testing::WithParamInterface<KeptCase> {};

// A video's audio goes back into a file of its container in its own codec (an AVI
// file's, a Matroska file's, an MP4 file's), its video packet for packet as it was, its length
// kept.
TEST_P(KeptVideo, AVideosAudioKeepsItsCodec) {
    const KeptCase& c = GetParam();
    std::string in = File(c.input);
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc=d=2:s=160x120:r=25 -f lavfi -i "
                    "sine=300:d=2:r=" +
                    std::to_string(c.rate) + " -map 0 -map 1 -c:v mpeg4 -ac 2 " + c.options + " " +
                    Quoted(in)),
              0);
    RunResult run = Host({"process", in, "--output-dir", File("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string out = File("out/") + c.input;
    // (ffprobe adds an empty field and line for an AC-3 stream's side data in MP4.)
    std::string streams = Probe(out, "stream=codec_name,codec_type");
    EXPECT_EQ(streams.rfind("mpeg4,video\n" + std::string(c.codec) + ",audio", 0), 0u) << streams;
    EXPECT_EQ(streams, Probe(in, "stream=codec_name,codec_type"));
    EXPECT_EQ(PacketsMd5(out, "0:v"), PacketsMd5(in, "0:v"));
    EXPECT_NEAR(Duration(out), Duration(in), 0.1);
    EXPECT_NEAR(DecodedFrames(out), DecodedFrames(in), c.frame);
    // Named as a file of its container, it keeps the codec too.
    const std::string named = File("named" + std::filesystem::path(c.input).extension().string());
    RunResult run2 = Host({"process", in, "-o", named});
    ASSERT_EQ(run2.status, 0) << run2.err;
    std::string codec = Probe(named, "stream=codec_name -select_streams a");
    EXPECT_EQ(codec.substr(0, codec.find_first_of(",\n")), c.codec);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, KeptVideo,
    ::testing::Values(
        KeptCase{"mp3", "mp3.avi", "-c:a libmp3lame -b:a 128k", 44100, "mp3", 1152},
        KeptCase{"ac3", "ac3.avi", "-c:a ac3", 48000, "ac3", 1536},
        KeptCase{"pcm", "pcm.avi", "-c:a pcm_s16le", 44100, "pcm_s16le", 0},
        KeptCase{"mkv_aac", "aac.mkv", "-c:a aac", 44100, "aac", 1024},
        KeptCase{"mkv_flac", "flac.mkv", "-c:a flac", 44100, "flac", 0},
        KeptCase{"mkv_ac3", "ac3.mkv", "-c:a ac3", 48000, "ac3", 1536},
        KeptCase{"mkv_mp3", "mp3.mkv", "-c:a libmp3lame -b:a 128k", 44100, "mp3", 1152},
        KeptCase{"mp4_mp3", "mp3.mp4", "-c:a libmp3lame -b:a 128k", 44100, "mp3", 1152},
        KeptCase{"mp4_ac3", "ac3.mp4", "-c:a ac3", 48000, "ac3", 1536}),
    [](const auto& param) { return std::string(param.param.name); });

// Inputs whose codec FFmpeg has only an experimental encoder for, which eqhost does not
// use: MLP (lossless) goes to FLAC, holding what the WAV path gives for the same PCM,
// and DTS (lossy) to AAC in M4A; renamed, and the summary says why. Written over
// itself, such an input is refused and left as it was.
TEST_F(HostTest, ACodecFfmpegCannotEncodeGoesToFlacOrM4a) {
    std::string wav = File("in.wav"), mlp = File("in.mlp"), dts = File("in.dts");
    ASSERT_EQ(Shell("sox -n -r 44100 -c 2 -b 16 " + Quoted(wav) + " synth 1.3 sine 300 sine 3000"),
              0);
    ASSERT_EQ(Shell("ffmpeg -v error -i " + Quoted(wav) + " -strict -2 -c:a mlp " + Quoted(mlp)),
              0);
    ASSERT_EQ(Shell("ffmpeg -v error -i " + Quoted(wav) + " -strict -2 -c:a dca " + Quoted(dts)),
              0);
    RunResult run = Host({"process", mlp, dts, "--output-dir", File("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("2 files: 2 processed, 0 skipped, 0 refused, 0 failed"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(mlp + " -> " + File("out/in.flac")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("FFmpeg has no encoder for MLP (Meridian Lossless Packing): written "
                           "as a FLAC file, lossless too"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(dts + " -> " + File("out/in.m4a")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("FFmpeg has no encoder for DCA (DTS Coherent Acoustics): written as "
                           "an M4A file"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(ListFolder(File("out")).size(), 2u);
    EXPECT_EQ(Probe(File("out/in.flac"), "stream=codec_name"), "flac\n");
    EXPECT_EQ(Probe(File("out/in.m4a"), "stream=codec_name"), "aac\n");
    EXPECT_GE(BitRate(File("out/in.m4a")), 200000);
    EXPECT_NEAR(DecodedFrames(File("out/in.m4a")), DecodedFrames(dts), 1024);
    // The same PCM through the WAV path: what the MLP file decodes to.
    ASSERT_EQ(Shell("ffmpeg -v error -i " + Quoted(mlp) + " " + Quoted(File("decoded.wav"))), 0);
    RunResult viaWav = Host({"process", File("decoded.wav"), "-o", File("decoded-eq.wav")});
    ASSERT_EQ(viaWav.status, 0) << viaWav.err;
    EXPECT_EQ(DecodedMd5(File("out/in.flac")), DecodedMd5(File("decoded-eq.wav")));

    // Again: the renamed outputs exist, and are kept with -n, refused without it.
    RunResult again = Host({"process", mlp, "--output-dir", File("out"), "-n"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find(File("out/in.flac") + ": exists; left as it is (-n)"),
              std::string::npos)
        << again.err;
    RunResult refused = Host({"process", mlp, dts, "--output-dir", File("out")});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find(File("out/in.flac") + ": exists; give -y"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.out.find("2 files: 0 processed, 0 skipped, 2 refused, 0 failed"),
              std::string::npos)
        << refused.out;

    std::vector<unsigned char> before = FileBytesOrNone(mlp);
    RunResult inPlace = Host({"process", "--in-place", mlp});
    EXPECT_NE(inPlace.status, 0);
    EXPECT_NE(inPlace.err.find(mlp + ": FFmpeg has no encoder for MLP (Meridian Lossless "
                                     "Packing); in place it would become a FLAC file under its "
                                     "old name"),
              std::string::npos)
        << inPlace.err;
    EXPECT_EQ(FileBytesOrNone(mlp), before);
}

} // namespace

namespace {

using namespace media;

// Two inputs of one batch whose outputs would share a name once one is renamed for its
// container (in.mlp written as in.flac beside in.flac's own): the renamed one is
// refused, and the other's output is what its input gives.
TEST_F(HostTest, ARenamedOutputIsNotAnotherInputsOutput) {
    std::string flac = File("in.flac"), mlp = File("in.mlp");
    ASSERT_EQ(Shell("sox -n -r 48000 -c 2 -b 16 " + Quoted(flac) + " synth 1 sine 300"), 0);
    ASSERT_EQ(
        Shell("ffmpeg -v error -f lavfi -i sine=900:d=1.5:r=48000 -ac 2 -strict -2 -c:a mlp " +
              Quoted(mlp)),
        0);
    RunResult run = Host({"process", flac, mlp, "--output-dir", File("out"), "-j", "2"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(File("out/in.flac") + ": another input of this batch writes it"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("2 files: 1 processed, 0 skipped, 1 refused, 0 failed"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(DecodedFrames(File("out/in.flac")), 48000);
}

} // namespace

namespace {

using namespace media;

// A FLAC file's title, cover picture and ReplayGain reach a WavPack output's APE tag
// and a Matroska output's tags and attachments, the ReplayGain measured anew; and such
// a file with cover art (which libavformat shows as a second stream) goes into one of
// its kind again with all of it. A Matroska cover stays an attachment, not a video.
TEST_F(HostTest, TitleCoverArtAndReplayGainReachWavPackAndMatroskaFiles) {
    ASSERT_TRUE(MakeFlacWithCover(
        File("."), "-metadata title='A song' -metadata REPLAYGAIN_TRACK_GAIN='-3.00 dB'"));
    for (const char* extension : {".wv", ".mka"}) {
        std::string first = File(std::string("first") + extension);
        std::string second = File(std::string("second") + extension);
        for (const auto& [in, out] :
             {std::pair{File("in.flac"), first}, std::pair{first, second}}) {
            RunResult run = Host({"process", in, "-o", out});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "") << out;
            EXPECT_NE(run.out.find("ReplayGain recomputed"), std::string::npos) << run.out;
            EXPECT_EQ(Probe(out, "format_tags=title"), "A song\n") << out;
            std::string gain = Probe(out, "format_tags=REPLAYGAIN_TRACK_GAIN");
            EXPECT_NE(gain.find(" dB"), std::string::npos) << gain;
            EXPECT_EQ(gain.find("-3.00"), std::string::npos) << gain;
            EXPECT_EQ(Probe(out, "stream=codec_type:stream_disposition=attached_pic"),
                      "audio,0\nvideo,1\n")
                << out;
            Shell("ffmpeg -v error -i " + Quoted(out) + " -map 0:v -c copy -f image2 " +
                  Quoted(out + ".png"));
            EXPECT_EQ(FileBytesOrNone(out + ".png"), FileBytesOrNone(File("cover.png"))) << out;
        }
    }
    // WebM holds no pictures: the tags and ReplayGain go in, the cover is named as lost.
    RunResult webm = Host({"process", File("in.flac"), "-o", File("out.webm")});
    ASSERT_EQ(webm.status, 0) << webm.err;
    EXPECT_NE(webm.out.find("ReplayGain recomputed"), std::string::npos) << webm.out;
    EXPECT_NE(Probe(File("out.webm"), "format_tags=REPLAYGAIN_TRACK_GAIN").find(" dB"),
              std::string::npos);
    EXPECT_NE(webm.err.find("a WebM file has no place for cover art (1 picture)"),
              std::string::npos)
        << webm.err;
}

} // namespace
