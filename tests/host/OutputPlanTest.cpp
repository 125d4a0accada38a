// The output plan: what an output of process will be, from what the command line asks
// and what the reader found, decided before any audio is read.

#include "OutputPlan.h"
#include "HostError.h"
#include "Resampler.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <ostream>

namespace {

// A request for output, its container named by format (a name in the table) or, where
// format is null and fromName holds, by the output's extension; quality as --quality.
OutputRequest RequestFor(const char* output, const char* format, bool fromName,
                         double quality = -1) {
    OutputRequest request;
    request.output = output;
    request.format = format ? FormatByName(format) : nullptr;
    request.formatFromName = fromName;
    request.quality = quality;
    return request;
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

struct PlanCase {
    const char* name;
    // The request.
    const char* output;
    const char* format; // --format, or null: the output's name, else the input's container
    SampleBits bits;
    bool stream;
    // The input.
    int inputFormat;
    int rate;
    int channels;
    int64_t frames;
    bool framesExact;
    // The plan.
    int planFormat;
    int planRate;
    FileSamples samples;
    bool wavStream;
    bool rf64Downgrade;
    const char* note; // the start of the note; empty: none
    bool resampled;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr SampleBits kKeep = SampleBits::Keep;
constexpr FileSamples kInt16 = FileSamples::Int16, kWide = FileSamples::Wide,
                      kFloat = FileSamples::Float, kLossy = FileSamples::Lossy;

const PlanCase kCases[] = {
    {"wav_as_it_is", "out.wav", nullptr, kKeep, false, kWav16, 44100, 2, 1000, true, kWav16, 44100,
     kInt16, false, false, "", false},
    {"extensible_24_bit_kept", "out.wav", nullptr, kKeep, false, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24,
     48000, 2, 1000, true, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 48000, kWide, false, false, "",
     true},
    {"rf64_kept", "out.wav", nullptr, kKeep, false, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, 2,
     1000, true, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, kInt16, false, false, "", false},
    {"float_wav", "out.wav", nullptr, kKeep, false, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 1000,
     true, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, kFloat, false, false, "", false},
    {"unknown_length_as_rf64", "out.wav", nullptr, kKeep, false, kWav16, 44100, 2, -1, false,
     SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, kInt16, false, true, "length unknown", false},
    {"unknown_length_streamed", "-", nullptr, kKeep, true, kWav16, 44100, 2, -1, false,
     SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, kInt16, true, true, "", false},
    {"rf64_stream_spooled", "-", nullptr, kKeep, true, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, 2,
     1000, true, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, kInt16, false, false, "", false},
    {"stream_of_24_bits_spooled", "-", nullptr, kKeep, true, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
     44100, 2, 1000, true, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, kWide, false, false, "", false},
    {"flac_from_float", "out.flac", nullptr, kKeep, false, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000,
     2, 1000, true, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, kWide, false, false, "", true},
    {"bits_8_in_wav_unsigned", "out.wav", nullptr, SampleBits::Bits8, false, kWav16, 44100, 1, 1000,
     true, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, kInt16, false, false, "", false},
    {"adpcm_as_16_bits", "out.wav", nullptr, kKeep, false, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM,
     8000, 1, 1000, true, kWav16, 8000, kInt16, false, false, "", true},
    {"aiff_by_name", "out.aif", nullptr, kKeep, false, kWav16, 44100, 2, 1000, true,
     SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, kInt16, false, false, "", false},
    {"opus_at_48000", "out.opus", nullptr, kKeep, false, kWav16, 44100, 2, 1000, true,
     SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, kLossy, false, false, "Opus takes 48000 Hz", true},
    {"opus_kept_as_oga", "out.oga", nullptr, kKeep, false, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2,
     1000, true, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, kLossy, false, false, "", true},
    {"opus_as_vorbis_named_ogg", "out.ogg", nullptr, kKeep, false, SF_FORMAT_OGG | SF_FORMAT_OPUS,
     48000, 2, 1000, true, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, kLossy, false, false, "", true},
    {"mp3_at_44100", "out.x", "mp3", kKeep, false, kWav16, 96000, 2, 1000, true,
     SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, kLossy, false, false,
     "MP3 does not take 96000 Hz: written at 44100 Hz", true},
    {"standard_output_as_wav", "-", nullptr, kKeep, true, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100,
     2, 1000, true, kWav16, 44100, kInt16, true, false, "", false},
    {"wav_past_4_gib_as_rf64", "out.wav", nullptr, kKeep, false, kWav16, 44100, 2, 1200000000, true,
     SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, kInt16, false, false, "written as RF64", false},
    // 2^30 - 16385 frames at 96000 Hz come back from 44100 Hz one frame longer, which
    // would take the WAV header to 4 GiB: the plan counts the frames the pipeline makes.
    {"frames_as_the_pipeline_makes_them", "out.wav", nullptr, kKeep, false, kWav16, 96000, 2,
     1073725439, true, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 96000, kInt16, false, false,
     "written as RF64", true},
    // A length no file holds (a header's or a tag's word): its bytes do not fit in 64 bits.
    {"absurd_length_as_rf64", "out.wav", nullptr, kKeep, false, kWav16, 44100, 2, int64_t{1} << 62,
     true, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, kInt16, false, false, "written as RF64",
     false},
};

class Plans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plans, DecideTheOutputOnce) {
    const PlanCase& c = GetParam();
    OutputRequest request = RequestFor(c.output, c.format, true);
    request.stream = c.stream;
    request.bits = c.bits;
    OutputPlan plan = PlanOutput(
        request, SndfileInput("in", c.inputFormat, c.rate, c.channels, c.frames, c.framesExact));
    EXPECT_EQ(plan.Format(), c.planFormat) << std::hex << plan.Format();
    EXPECT_EQ(plan.rate, c.planRate);
    EXPECT_EQ(plan.channels, c.channels);
    EXPECT_EQ(plan.samples, c.samples);
    EXPECT_EQ(plan.TakesInt16(), c.samples == FileSamples::Int16);
    EXPECT_EQ(plan.stream, c.stream);
    EXPECT_EQ(plan.wavStream, c.wavStream);
    EXPECT_EQ(plan.rf64Downgrade, c.rf64Downgrade);
    EXPECT_EQ(plan.note.rfind(c.note, 0), 0u) << plan.note;
    EXPECT_EQ(plan.note.empty(), !*c.note) << plan.note;
    EXPECT_EQ(!plan.resampling.empty(), c.resampled) << plan.resampling;
    EXPECT_EQ(plan.frames, FramesThroughAddOn(c.frames, c.rate, c.planRate));
    EXPECT_EQ(plan.framesExact, c.framesExact);
    ASSERT_NE(plan.format, nullptr);
    EXPECT_EQ(plan.format->container,
              plan.container == SF_FORMAT_WAVEX ? SF_FORMAT_WAV : plan.container);
    EXPECT_EQ(plan.name, std::string(c.output) == "-" ? "standard output" : c.output);
}

INSTANTIATE_TEST_SUITE_P(Requests, Plans, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

OutputPlan PlanFor(const char* output, const char* format, int inputFormat, int channels,
                   double quality = -1) {
    OutputRequest request = RequestFor(output, format, true, quality);
    return PlanOutput(request, SndfileInput("in.wav", inputFormat, 44100, channels, 1000, true));
}

// The notes come in the summary's order: the resampling, then the container's.
TEST(OutputPlan, NotesResamplingFirst) {
    OutputPlan plan = PlanFor("out.opus", nullptr, kWav16, 2);
    ASSERT_EQ(plan.Notes().size(), 2u);
    EXPECT_EQ(plan.Notes()[0], "resampled 44100 -> 48000 Hz for the equalizer (libsoxr, very "
                               "high quality)");
    EXPECT_EQ(plan.Notes()[1], "Opus takes 48000 Hz: written at 48000 Hz");
    EXPECT_TRUE(PlanFor("out.wav", nullptr, kWav16, 2).Notes().empty());
}

// --quality is a compression level for the lossy codecs only, within what each takes.
TEST(OutputPlan, QualityIsACompressionLevelOfTheLossyCodecs) {
    EXPECT_DOUBLE_EQ(PlanFor("out.ogg", nullptr, kWav16, 2, 10).compression, 0.0);
    EXPECT_DOUBLE_EQ(PlanFor("out.ogg", nullptr, kWav16, 2, 0).compression, 1.0);
    EXPECT_DOUBLE_EQ(PlanFor("out.mp3", nullptr, kWav16, 2, 0).compression, 0.99);
    EXPECT_LT(PlanFor("out.mp3", nullptr, kWav16, 2).compression, 0);
    EXPECT_LT(PlanFor("out.flac", nullptr, kWav16, 2, 5).compression, 0);
}

// What no plan can make is refused before any audio is read, naming the output (or the
// input, whose container eqhost cannot write).
TEST(OutputPlan, RefusesWhatTheContainerCannotHold) {
    EXPECT_THROW(PlanFor("out.mp3", nullptr, kWav16, 6), HostError);
    EXPECT_THROW(PlanFor("out.xyz", nullptr, kWav16, 2), UsageError);
    OutputRequest bits = RequestFor("out.mp3", nullptr, true);
    bits.bits = SampleBits::Bits24;
    EXPECT_THROW(PlanOutput(bits, SndfileInput("in.wav", kWav16, 44100, 2, 1000, true)),
                 UsageError);
    OutputRequest aiff = RequestFor("out.aiff", "aiff", false);
    EXPECT_THROW(PlanOutput(aiff, SndfileInput("in.wav", kWav16, 44100, 2, 1200000000, true)),
                 HostError);
    OutputRequest same;
    same.output = "out";
    try {
        PlanOutput(same,
                   SndfileInput("in.sd2", SF_FORMAT_SD2 | SF_FORMAT_PCM_16, 44100, 2, 1000, true));
        ADD_FAILURE() << "planned a container eqhost cannot write";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "in.sd2: eqhost cannot write this container; choose one with --format");
    }
}

// --format or the output's extension names the container; else the input's is kept.
TEST(OutputPlan, TheRequestedFormatComesFromTheFormatOrTheName) {
    OutputRequest request;
    request.output = "out.flac";
    EXPECT_EQ(RequestedFormat(request), nullptr);
    request.formatFromName = true;
    EXPECT_EQ(RequestedFormat(request), FormatByName("flac"));
    request.output = "out.WAVE";
    EXPECT_EQ(RequestedFormat(request), FormatByName("wav"));
    request.format = FormatByName("caf");
    EXPECT_EQ(RequestedFormat(request), FormatByName("caf"));
    request.format = nullptr;
    request.output = "-";
    EXPECT_EQ(RequestedFormat(request), FormatByName("wav"));
    request.output = "out";
    EXPECT_EQ(RequestedFormat(request), nullptr);
}

} // namespace

namespace {

// An output libavformat writes, for an input libsndfile reads (demuxer empty) or one
// read through libavformat.
struct FfmpegPlanCase {
    const char* name;
    const char* output;
    const char* format;  // --format, or null
    bool formatFromName; // false: a name of its own, as process gives a batch's outputs
    double quality;
    // The input.
    int inputFormat; // 0 with a demuxer
    const char* demuxer;
    const char* codec;
    int stream;
    int64_t bitRate;
    bool otherStreams;
    int rate;
    // The plan.
    const char* planFormat; // the entry's name
    const char* muxer;
    int planRate;
    FileSamples samples;
    int64_t planBitRate;
    bool copies;      // from the input, its stream
    const char* note; // contained in the note; empty: no note
};

void PrintTo(const FfmpegPlanCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char* kMatroska = "matroska,webm";
constexpr int kFlac16 = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
constexpr int kMp3In = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

const FfmpegPlanCase kFfmpegCases[] = {
    {"aac_by_name", "out.m4a", nullptr, true, -1, kWav16, "", "", -1, 0, false, 44100, "m4a",
     "ipod", 44100, kLossy, 256000, false, "AAC at 256 kb/s, transparent for the codec"},
    {"mp4_by_name", "out.mp4", nullptr, true, -1, kWav16, "", "", -1, 0, false, 48000, "m4a", "mp4",
     48000, kLossy, 256000, false, "AAC at 256 kb/s"},
    {"aac_takes_no_192000", "out.m4a", nullptr, true, -1, kWav16, "", "", -1, 0, false, 192000,
     "m4a", "ipod", 48000, kLossy, 256000, false, "does not take 192000 Hz"},
    {"alac_16_bits", "out.m4a", "alac", true, -1, kWav16, "", "", -1, 0, false, 44100, "alac",
     "ipod", 44100, kInt16, 0, false, ""},
    {"alac_24_bits", "out.m4a", "alac", true, -1, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "", "", -1, 0,
     false, 96000, "alac", "ipod", 96000, kWide, 0, false, ""},
    {"wavpack_of_float", "out.wv", nullptr, true, -1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "", "", -1,
     0, false, 44100, "wv", "wv", 44100, kWide, 0, false, ""},
    {"opus_in_webm_at_48000", "out.webm", nullptr, true, -1, kWav16, "", "", -1, 0, false, 44100,
     "webm", "webm", 48000, kLossy, 128000, false, "Opus takes 48000 Hz"},
    {"vorbis_in_mkv", "out.mkv", nullptr, true, -1, kWav16, "", "", -1, 0, false, 44100, "mka",
     "matroska", 44100, kLossy, 192000, false, "Vorbis at 192 kb/s"},
    {"quality_0", "out.m4a", nullptr, true, 0, kWav16, "", "", -1, 0, false, 44100, "m4a", "ipod",
     44100, kLossy, 48000, false, ""},
    {"quality_10", "out.webm", nullptr, true, 10, kWav16, "", "", -1, 0, false, 48000, "webm",
     "webm", 48000, kLossy, 320000, false, ""},
    // A lossy input's bit rate is kept, a lossless one's is not.
    {"mp3_input_bit_rate", "out.m4a", nullptr, true, -1, kMp3In, "", "", -1, 139000, false, 44100,
     "m4a", "ipod", 44100, kLossy, 139000, false, "AAC at 139 kb/s, the input's bit rate"},
    {"flac_input_bit_rate_ignored", "out.m4a", nullptr, true, -1, kFlac16, "", "", -1, 900000,
     false, 44100, "m4a", "ipod", 44100, kLossy, 256000, false, "transparent"},
    // The input's container and codec by default, with its other streams.
    {"mp4_video_kept", "out.mp4", nullptr, false, -1, 0, kMp4, "aac", 1, 160000, true, 48000, "m4a",
     "mp4", 48000, kLossy, 160000, true, "AAC at 160 kb/s, the input's bit rate"},
    {"m4a_alac_kept", "out.m4a", nullptr, false, -1, 0, kMp4, "alac", 0, 1000000, false, 44100,
     "alac", "ipod", 44100, kWide, 0, true, ""},
    {"mov_aac_kept", "out.mov", nullptr, false, -1, 0, kMp4, "aac", 1, 0, true, 44100, "m4a", "mov",
     44100, kLossy, 256000, true, ""},
    {"webm_opus_kept", "out.webm", nullptr, false, -1, 0, kMatroska, "opus", 0, 96000, false, 48000,
     "webm", "webm", 48000, kLossy, 96000, true, ""},
    {"mkv_opus_kept_as_matroska", "out.mkv", nullptr, false, -1, 0, kMatroska, "opus", 1, 96000,
     true, 48000, "webm", "matroska", 48000, kLossy, 96000, true, ""},
    {"mka_vorbis_kept", "out.mka", nullptr, false, -1, 0, kMatroska, "vorbis", 0, 0, false, 44100,
     "mka", "matroska", 44100, kLossy, 192000, true, ""},
    {"wavpack_kept", "out.wv", nullptr, false, -1, 0, "wv", "wavpack", 0, 800000, false, 44100,
     "wv", "wv", 44100, kWide, 0, true, ""},
    // Another container, named: the other streams stay behind, and the summary says so.
    {"video_into_wavpack_by_format", "out.wv", "wv", true, -1, 0, kMp4, "aac", 1, 128000, true,
     44100, "wv", "wv", 44100, kWide, 0, false,
     "other streams (video, subtitles, other audio) are not "
     "kept in a WavPack file"},
};

class FfmpegPlans : public ::testing::TestWithParam<FfmpegPlanCase> {};

TEST_P(FfmpegPlans, DecideTheOutputOnce) {
    const FfmpegPlanCase& c = GetParam();
    OutputRequest request = RequestFor(c.output, c.format, c.formatFromName, c.quality);
    TempDir dir;
    std::string path = dir.File("in.file");
    WriteFileBytes(path, {0});
    InputFacts input = SndfileInput(path, c.inputFormat, c.rate, 2, 48000, true);
    input.demuxer = c.demuxer;
    input.codec = c.codec;
    input.stream = c.stream;
    input.bitRate = c.bitRate;
    input.otherStreams = c.otherStreams;
    OutputPlan plan = PlanOutput(request, input);
    ASSERT_NE(plan.format, nullptr);
    EXPECT_EQ(plan.format, FormatByName(c.planFormat)) << plan.format->name;
    ASSERT_NE(plan.format->ffmpeg, nullptr);
    EXPECT_EQ(plan.muxer, c.muxer);
    EXPECT_EQ(plan.rate, c.planRate);
    EXPECT_EQ(plan.samples, c.samples);
    EXPECT_EQ(plan.bitRate, c.planBitRate);
    EXPECT_EQ(plan.copyFrom, c.copies ? path : "");
    EXPECT_EQ(plan.copyStream, c.copies ? c.stream : -1);
    EXPECT_EQ(plan.frames, FramesThroughAddOn(48000, c.rate, c.planRate));
    if (*c.note)
        EXPECT_NE(plan.note.find(c.note), std::string::npos) << plan.note;
    else if (c.quality < 0 && c.samples == kLossy)
        EXPECT_NE(plan.note.find(" kb/s"), std::string::npos) << plan.note;
    else
        EXPECT_EQ(plan.note, "");
    // A pipe's other streams cannot be read again: they are not copied.
    input.path = dir.File("pipe");
    ASSERT_EQ(mkfifo(input.path.c_str(), 0600), 0);
    EXPECT_EQ(PlanOutput(request, input).copyFrom, "");
}

INSTANTIATE_TEST_SUITE_P(Requests, FfmpegPlans, ::testing::ValuesIn(kFfmpegCases),
                         [](const auto& param) { return std::string(param.param.name); });

// An input libsndfile reads whose container eqhost cannot write is refused, naming it
// (one read through libavformat goes to FLAC or M4A instead: WriterPlanTest); --bits
// means nothing to a lossy codec.
TEST(OutputPlan, RefusesAContainerEqhostCannotWrite) {
    OutputRequest same;
    same.output = "out.voc";
    InputFacts voc = SndfileInput("in.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 44100, 2, 1000, true);
    try {
        PlanOutput(same, voc);
        ADD_FAILURE() << "planned a container eqhost cannot write";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "in.voc: eqhost cannot write this container; choose one with --format");
    }
    // An output name of a kind eqhost does not write: the kinds it does, each once.
    OutputRequest ape;
    ape.output = "out.ape";
    ape.formatFromName = true;
    try {
        PlanOutput(ape, SndfileInput("in.wav", kWav16, 44100, 2, 1000, true));
        ADD_FAILURE() << "planned an APE output";
    } catch (const UsageError& e) {
        std::string message = e.what();
        EXPECT_EQ(message.rfind("out.ape: eqhost cannot write .ape files; name one of .wav, ", 0),
                  0u)
            << message;
        for (const char* extension : {".mka,", ".m4a,", ".avi,", ".wav,"})
            EXPECT_EQ(message.find(extension), message.rfind(extension)) << message;
    }
    OutputRequest bits = RequestFor("out.m4a", nullptr, true);
    bits.bits = SampleBits::Bits24;
    EXPECT_THROW(PlanOutput(bits, SndfileInput("in.wav", kWav16, 44100, 2, 1000, true)),
                 UsageError);
    bits.format = FormatByName("alac");
    EXPECT_EQ(PlanOutput(bits, SndfileInput("in.wav", kWav16, 44100, 2, 1000, true)).samples,
              kWide);
}

// An MP3 output of a lossy input: a constant bit rate, the lowest of MP3's at or above
// the input's (what the file's bytes give, headers and all, counts within 2 %).
TEST(OutputPlan, AnMp3OutputKeepsALossyInputsBitRate) {
    struct Case {
        int64_t input;
        int rate;
        int64_t planned;
    } cases[] = {{139000, 44100, 160000}, {128000, 44100, 128000}, {130000, 48000, 128000},
                 {192500, 44100, 192000}, {400000, 44100, 320000}, {100000, 22050, 112000},
                 {20000, 16000, 24000}};
    for (const Case& c : cases) {
        OutputRequest request;
        request.output = "out.mp3";
        request.formatFromName = true;
        InputFacts input = SndfileInput("in.mp3", kMp3In, c.rate, 2, 1000, true);
        input.bitRate = c.input;
        OutputPlan plan = PlanOutput(request, input);
        EXPECT_EQ(plan.bitRate, c.planned) << c.input << " at " << c.rate;
        EXPECT_GE(plan.compression, 0) << c.input;
        EXPECT_LE(plan.compression, 1) << c.input;
        request.quality = 5;
        EXPECT_EQ(PlanOutput(request, input).bitRate, 0) << c.input;
    }
    // A lossless input's bit rate says nothing of the quality an MP3 needs.
    InputFacts flac = SndfileInput("in.flac", kFlac16, 44100, 2, 1000, true);
    flac.bitRate = 900000;
    OutputRequest request;
    request.output = "out.mp3";
    request.formatFromName = true;
    EXPECT_EQ(PlanOutput(request, flac).bitRate, 0);
}

} // namespace
