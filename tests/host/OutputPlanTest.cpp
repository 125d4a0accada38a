// The output plan: what an output of process will be, from what the command line asks
// and what the reader found, decided before any audio is read.

#include "OutputPlan.h"
#include "HostError.h"
#include "Resampler.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <ostream>

namespace {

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
};

class Plans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plans, DecideTheOutputOnce) {
    const PlanCase& c = GetParam();
    OutputRequest request;
    request.output = c.output;
    request.format = c.format ? FormatByName(c.format) : nullptr;
    request.formatFromName = true;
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
    OutputRequest request;
    request.output = output;
    request.format = format ? FormatByName(format) : nullptr;
    request.formatFromName = true;
    request.quality = quality;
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
    OutputRequest bits;
    bits.output = "out.mp3";
    bits.formatFromName = true;
    bits.bits = SampleBits::Bits24;
    EXPECT_THROW(PlanOutput(bits, SndfileInput("in.wav", kWav16, 44100, 2, 1000, true)),
                 UsageError);
    OutputRequest aiff;
    aiff.output = "out.aiff";
    aiff.format = FormatByName("aiff");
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
