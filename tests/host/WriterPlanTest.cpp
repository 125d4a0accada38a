// The output plan for inputs read through libavformat: WMA, AC-3, E-AC-3, TTA, AVI and
// Matroska keep their container and codec;
// a codec FFmpeg has no encoder for goes to FLAC when lossless, else to AAC in M4A,
// renamed in a batch and with the reason in the summary; an input written over itself
// is refused rather than turned into another container under its old name.

#include "HostError.h"
#include "OutputPlan.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <ostream>

namespace {

struct WriterCase {
    const char* name;
    // The input.
    const char* demuxer;
    const char* codec; // libavcodec's name of it or of its decoder
    int channels;
    int64_t bitRate;
    bool otherStreams;
    // The request: the output (IN: the input's own path), named by its extension or
    // after the input's name (a batch's), --format.
    const char* output;
    bool fromName;
    const char* format;
    // The plan.
    const char* muxer; // libavformat's, or "" for a container libsndfile writes
    const char* codecWritten;
    int64_t planBitRate;
    const char* path; // the output written
    const char* note; // contained in the note; empty: none about the container
};

void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";

const WriterCase kWriterCases[] = {
    // The input's container and codec, at the input's bit rate.
    {"wma", "asf", "wmav2", 2, 128000, false, "out/a.wma", false, nullptr, "asf", "wmav2", 128000,
     "out/a.wma", "WMA at 128 kb/s, the input's bit rate"},
    {"ac3_5_1", "ac3", "ac3", 6, 448000, false, "out/a.ac3", false, nullptr, "ac3", "ac3", 448000,
     "out/a.ac3", ""},
    {"eac3", "eac3", "eac3", 2, 150000, false, "out/a.eac3", false, nullptr, "eac3", "eac3", 150000,
     "out/a.eac3", ""},
    {"tta", "tta", "tta", 2, 900000, false, "out/a.tta", false, nullptr, "tta", "tta", 0,
     "out/a.tta", ""},
    // The decoder's name ("mp3float") names the codec too.
    {"avi_mp3", "avi", "mp3float", 2, 128000, true, "out/a.avi", false, nullptr, "avi", "mp3",
     128000, "out/a.avi", "MP3 at 128 kb/s, the input's bit rate"},
    {"avi_ac3_named", "avi", "ac3", 2, 192000, true, "b.avi", true, nullptr, "avi", "ac3", 192000,
     "b.avi", ""},
    {"avi_pcm", "avi", "pcm_s16le", 2, 1411200, true, "out/a.avi", false, nullptr, "avi",
     "pcm_s16le", 0, "out/a.avi", ""},
    // A codec eqhost does not write in an AVI file goes back into it, as MP3, or AC-3
    // where MP3 cannot hold the channels: the video stays.
    {"avi_aac_as_mp3", "avi", "aac", 2, 160000, true, "out/a.avi", false, nullptr, "avi", "mp3",
     160000, "out/a.avi", "MP3 at 160 kb/s"},
    {"avi_aac_5_1_as_ac3", "avi", "aac", 6, 384000, true, "out/a.avi", false, nullptr, "avi", "ac3",
     384000, "out/a.avi", ""},
    // An output named as the input's kind of container keeps its codec.
    {"alac_named_m4a", kMp4, "alac", 2, 900000, false, "b.m4a", true, nullptr, "ipod", "alac", 0,
     "b.m4a", ""},
    {"alac_format_m4a", kMp4, "alac", 2, 900000, false, "b.m4a", true, "m4a", "ipod", "aac", 256000,
     "b.m4a", "transparent"},
    // No encoder: FLAC for a lossless codec, AAC for a lossy one, renamed in a batch.
    {"ape_to_flac", "ape", "ape", 2, 800000, false, "out/a.ape", false, nullptr, "", "flac", 0,
     "out/a.flac",
     "FFmpeg has no encoder for Monkey's Audio: written as a FLAC file, lossless too"},
    {"ape_named_without_extension", "ape", "ape", 2, 800000, false, "b", true, nullptr, "", "flac",
     0, "b", "FFmpeg has no encoder for Monkey's Audio"},
    {"musepack_to_aac", "mpc8", "mpc8", 2, 180000, false, "out/a.mpc", false, nullptr, "ipod",
     "aac", 180000, "out/a.m4a", "FFmpeg has no encoder for Musepack SV8: written as an M4A file"},
    {"dts_to_aac_at_its_ceiling", "dts", "dca", 2, 1411200, false, "out/a.dts", false, nullptr,
     "ipod", "aac", 512000, "out/a.m4a", "AAC at 512 kb/s, the most its encoder makes"},
    {"wma_pro_5_1_to_aac", "asf", "wmapro", 6, 384000, false, "out/a.wma", false, nullptr, "ipod",
     "aac", 384000, "out/a.m4a", "FFmpeg has no encoder for Windows Media Audio 9 Professional"},
    // A Matroska file's codec kept in it, with or without a video.
    {"matroska_flac", "matroska,webm", "flac", 2, 900000, false, "out/a.mka", false, nullptr,
     "matroska", "flac", 0, "out/a.mka", ""},
    {"matroska_flac_video", "matroska,webm", "flac", 2, 900000, true, "out/a.mkv", false, nullptr,
     "matroska", "flac", 0, "out/a.mkv", ""},
    {"matroska_aac_video", "matroska,webm", "aac", 2, 192000, true, "out/a.mkv", false, nullptr,
     "matroska", "aac", 192000, "out/a.mkv", "AAC at 192 kb/s, the input's bit rate"},
    {"matroska_ac3_5_1_video", "matroska,webm", "ac3", 6, 448000, true, "out/a.mkv", false, nullptr,
     "matroska", "ac3", 448000, "out/a.mkv", ""},
    // A codec no Matroska entry writes: the first of its kind, Opus here.
    {"matroska_dts_video_as_opus", "matroska,webm", "dca", 6, 768000, true, "out/a.mkv", false,
     nullptr, "matroska", "opus", 768000, "out/a.mkv", ""},
};

class WriterPlans : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriterPlans, KeepTheInputsContainerOrSayWhyNot) {
    const WriterCase& c = GetParam();
    TempDir dir;
    std::string in = dir.File("in.file");
    WriteFileBytes(in, {0});
    InputFacts input = SndfileInput(in, 0, 48000, c.channels, 48000, true);
    input.demuxer = c.demuxer;
    input.codec = c.codec;
    input.stream = 0;
    input.bitRate = c.bitRate;
    input.otherStreams = c.otherStreams;
    OutputRequest request;
    request.output = c.output;
    request.formatFromName = c.fromName;
    request.format = c.format ? FormatByName(c.format) : nullptr;
    request.nameFollows = !c.fromName && !c.format;
    OutputPlan plan = PlanOutput(request, input);
    ASSERT_NE(plan.format, nullptr);
    EXPECT_EQ(plan.muxer, c.muxer);
    if (plan.format->ffmpeg)
        EXPECT_EQ(std::string(plan.format->ffmpeg->codec), c.codecWritten);
    else
        EXPECT_EQ(std::string(plan.format->name), c.codecWritten);
    EXPECT_EQ(plan.bitRate, c.planBitRate);
    EXPECT_EQ(plan.path, c.path);
    EXPECT_EQ(plan.name, c.path);
    if (*c.note)
        EXPECT_NE(plan.note.find(c.note), std::string::npos) << plan.note;
    else
        EXPECT_EQ(plan.note.find("written as"), std::string::npos) << plan.note;
}

INSTANTIATE_TEST_SUITE_P(Inputs, WriterPlans, ::testing::ValuesIn(kWriterCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Written over itself, an input whose container eqhost cannot write is refused: it
// would become a FLAC or M4A file under its old name.
TEST(WriterPlan, AnInputInPlaceIsNotTurnedIntoAnotherContainer) {
    InputFacts ape = SndfileInput("song.ape", 0, 44100, 2, 1000, true);
    ape.demuxer = "ape";
    ape.codec = "ape";
    OutputRequest request;
    request.output = "song.ape";
    try {
        PlanOutput(request, ape);
        ADD_FAILURE() << "planned FLAC over an APE file";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "song.ape: FFmpeg has no encoder for Monkey's Audio; in place it would become a "
                  "FLAC file under its old name: name the output with -o or --output-dir");
    }
}

// A lossy input's bit rate in a codec of fixed bit rates (AC-3, LAME's MP3): the step
// at or above it, the highest where it is past them all.
TEST(WriterPlan, ABitRateIsRaisedToTheCodecsNextStep) {
    struct Case {
        const char* output;
        int rate;
        int64_t input;
        int64_t planned;
    } cases[] = {{"out.ac3", 44100, 139000, 160000},  {"out.ac3", 48000, 192000, 192000},
                 {"out.ac3", 48000, 195000, 192000},  {"out.ac3", 48000, 900000, 640000},
                 {"out.avi", 44100, 150000, 160000},  {"out.avi", 22050, 140000, 144000},
                 {"out.avi", 22050, 100000, 112000},  {"out.avi", 44100, 400000, 320000},
                 {"out.eac3", 48000, 139000, 139000}, {"out.wma", 44100, 139000, 139000}};
    for (const Case& c : cases) {
        InputFacts input = SndfileInput("in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, c.rate,
                                        2, 1000, true);
        input.bitRate = c.input;
        OutputRequest request;
        request.output = c.output;
        request.formatFromName = true;
        OutputPlan plan = PlanOutput(request, input);
        EXPECT_EQ(plan.bitRate, c.planned) << c.output << " " << c.input << " at " << c.rate;
        EXPECT_EQ(plan.rate, c.rate) << c.output;
    }
    // --quality too, and the channels a codec holds.
    OutputRequest request;
    request.output = "out.ac3";
    request.formatFromName = true;
    request.quality = 10;
    InputFacts wav = SndfileInput("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 6, 1000, true);
    EXPECT_EQ(PlanOutput(request, wav).bitRate, 640000);
    request.output = "out.avi";
    EXPECT_EQ(std::string(PlanOutput(request, wav).format->ffmpeg->codec), "ac3");
    request.output = "out.wma";
    EXPECT_THROW(PlanOutput(request, wav), HostError);
}

} // namespace
