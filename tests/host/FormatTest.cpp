// eqhost process on real files made by sox and ffmpeg: every rate, channel count,
// sample format and container comes out as it went in (the length by the resampler's
// rule), tags kept; channels and rates that need no conversion stay bit-exact; another
// rate follows the 44100 Hz response; pipes are read to the end; damaged inputs are
// processed as far as they go.

#include "HostFixture.h"

#include "EqualizerBands.h"

#include <sndfile.h>

#include <cmath>
#include <complex>
#include <concepts>
#include <cstdlib>
#include <numbers>

namespace {

const BandGains kGains = {-10, 20, 0, 5, -40, 40, 0, 0, 30, -30};

struct FileInfo {
    int rate = 0;
    int channels = 0;
    int format = 0;
    int64_t frames = 0; // read to the end
    std::vector<float> samples;
    std::map<int, std::string> tags;
};

bool Inspect(const std::string& path, FileInfo& info) {
    SF_INFO sf = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sf);
    if (!file)
        return false;
    info.rate = sf.samplerate;
    info.channels = sf.channels;
    info.format = sf.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK);
    std::vector<float> buffer(4096 * static_cast<size_t>(sf.channels));
    sf_count_t got;
    while ((got = sf_readf_float(file, buffer.data(), 4096)) > 0) {
        info.frames += got;
        info.samples.insert(info.samples.end(), buffer.begin(), buffer.begin() + got * sf.channels);
    }
    for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; kind++)
        if (const char* text = sf_get_string(file, kind); text && *text && kind != SF_STR_SOFTWARE)
            info.tags[kind] = text;
    sf_close(file);
    return true;
}

int Shell(const std::string& command) {
    return std::system(("{ set -e; " + command + "; } >/dev/null 2>&1").c_str());
}

int64_t Resampled(int64_t frames, int from, int to) {
    return from == to ? frames : std::llround(static_cast<double>(frames) * to / from);
}

const char* const kTags = "-metadata title='A title' -metadata artist=Someone "
                          "-metadata album='An album' -metadata date=2024 -metadata genre=Jazz "
                          "-metadata track=7";

// The command with IN made the quoted input path and TAGS the tag options, in one pass:
// what was put in is never searched again (a scratch path may hold "IN" itself).
std::string MakeCommand(const std::string& command, const std::string& in) {
    std::string out;
    for (size_t at = 0; at < command.size();) {
        if (command.compare(at, 2, "IN") == 0) {
            out += "'" + in + "'";
            at += 2;
        } else if (command.compare(at, 4, "TAGS") == 0) {
            out += kTags;
            at += 4;
        } else {
            out += command[at++];
        }
    }
    return out;
}

} // namespace

// A case of a table prints as its name.
template <class Case>
requires std::same_as<decltype(Case::name), const char*>
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Tests of a table of cases whose input a shell command (make) writes into the scratch
// folder under the case's file name, before each test.
template <class Case>
class MadeInputs : public HostTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        HostTest::SetUp();
        in = File(this->GetParam().file);
        std::string command = MakeCommand(this->GetParam().make, in);
        ASSERT_EQ(Shell(command), 0) << command;
        ASSERT_TRUE(Inspect(in, before));
    }

    std::string in;  // the input's path
    FileInfo before; // what it holds
};

struct FormatCase {
    const char* name;
    std::string make; // a shell command writing IN
    const char* file; // the input's name, the output's the same in another folder
    int rate;
    int channels;
    int format;        // expected of the input and the output
    bool tagged;       // the input has a title, which must come out
    int outRate = 0;   // 0: the input's
    int outFormat = 0; // 0: the input's
};

using Formats = MadeInputs<FormatCase>;

TEST_P(Formats, ComeOutAsTheyWentIn) {
    const FormatCase& c = GetParam();
    WriteGainsFile(Settings(), kGains);
    ASSERT_EQ(before.rate, c.rate);
    ASSERT_EQ(before.channels, c.channels);
    ASSERT_EQ(before.format, c.format) << std::hex << before.format;
    if (c.tagged) {
        ASSERT_EQ(before.tags[SF_STR_TITLE], "A title");
    }

    RunResult run = Host({"process", in, "--output-dir", File("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    FileInfo after;
    ASSERT_TRUE(Inspect(File("out/") + c.file, after));
    int outRate = c.outRate ? c.outRate : c.rate;
    EXPECT_EQ(after.rate, outRate);
    EXPECT_EQ(after.channels, c.channels);
    EXPECT_EQ(after.format, c.outFormat ? c.outFormat : c.format) << std::hex << after.format;
    int64_t expected = Resampled(Resampled(before.frames, c.rate, 44100), 44100, outRate);
    EXPECT_EQ(after.frames, expected);
    EXPECT_EQ(after.tags, before.tags);
    bool resampled = c.rate != 44100 || outRate != 44100;
    EXPECT_EQ(run.out.find("resampled") != std::string::npos, resampled) << run.out;
    EXPECT_EQ(run.err, "");
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

namespace {

// A tagged input ffmpeg writes from a sine at the case's rate and channel count, with the
// container's or codec's options.
FormatCase Tagged(const char* name, const char* options, const char* file, int rate, int channels,
                  int format) {
    return {name,
            "ffmpeg -f lavfi -i sine=500:d=0.3:r=" + std::to_string(rate) + " -ac " +
                std::to_string(channels) + " TAGS " + options + " IN",
            file,
            rate,
            channels,
            format,
            true};
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Inputs, Formats,
    ::testing::Values(
        FormatCase{"wav_8000_mono", "sox -n -r 8000 -c 1 -b 16 IN synth 0.3 sine 300", "a.wav",
                   8000, 1, kWav16, false},
        FormatCase{"wav_22050_8bit", "sox -n -r 22050 -c 2 -b 8 IN synth 0.3 sine 300", "a.wav",
                   22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, false},
        Tagged("wav_48000_24bit_tagged", "-c:a pcm_s24le", "a.wav", 48000, 2,
               SF_FORMAT_WAVEX | SF_FORMAT_PCM_24),
        FormatCase{"wav_96000_32bit", "sox -n -r 96000 -c 2 -b 32 IN synth 0.3 sine 300", "a.wav",
                   96000, 2, SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, false},
        FormatCase{"wav_192000_float",
                   "sox -n -r 192000 -c 2 -e floating-point -b 32 IN synth 0.2 sine 300", "a.wav",
                   192000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
        FormatCase{"wav_51_16bit",
                   "ffmpeg -f lavfi -i sine=400:d=0.3:r=44100 -af "
                   "'pan=5.1|c0=c0|c1=0.5*c0|c2=0.3*c0|c3=0.2*c0|c4=0.7*c0|c5=0.1*c0' "
                   "-c:a pcm_s16le IN",
                   "a.wav", 44100, 6, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, false},
        Tagged("rf64_48000_tagged", "-rf64 always", "a.wav", 48000, 2,
               SF_FORMAT_RF64 | SF_FORMAT_PCM_16),
        Tagged("flac_96000_24bit_tagged", "-sample_fmt s32", "a.flac", 96000, 2,
               SF_FORMAT_FLAC | SF_FORMAT_PCM_24),
        Tagged("ogg_vorbis_22050_tagged", "-c:a libvorbis", "a.ogg", 22050, 2,
               SF_FORMAT_OGG | SF_FORMAT_VORBIS),
        Tagged("opus_48000_tagged", "-c:a libopus", "a.opus", 48000, 2,
               SF_FORMAT_OGG | SF_FORMAT_OPUS),
        Tagged("mp3_44100_mono_tagged", "-c:a libmp3lame", "a.mp3", 44100, 1,
               SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III),
        // ADPCM pads its last block: written as 16-bit PCM, the frames stay.
        FormatCase{"wav_ima_adpcm", "sox -n -r 8000 -c 1 -e ima-adpcm IN synth 0.3 sine 300",
                   "a.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, false, 0, kWav16},
        FormatCase{"aiff_32000_mono", "sox -n -r 32000 -c 1 -b 16 IN synth 0.3 sine 300", "a.aiff",
                   32000, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false},
        Tagged("caf_88200_float_tagged", "-c:a pcm_f32be", "a.caf", 88200, 2,
               SF_FORMAT_CAF | SF_FORMAT_FLOAT)),
    [](const auto& param) { return std::string(param.param.name); });

namespace {

// N channels of noise, each its own.
std::vector<int16_t> Channels(size_t frames, int channels) {
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    for (int pair = 0; pair < (channels + 1) / 2; pair++) {
        std::vector<int16_t> noise = TestNoise(frames, 20 + static_cast<unsigned>(pair), 0.6);
        for (size_t f = 0; f < frames; f++)
            for (int k = 0; k < 2 && 2 * pair + k < channels; k++)
                out[f * static_cast<size_t>(channels) + static_cast<size_t>(2 * pair + k)] =
                    noise[2 * f + static_cast<size_t>(k)];
    }
    return out;
}

} // namespace

class ChannelCounts : public HostTest, public ::testing::WithParamInterface<int> {};

// Each pair of channels goes through a plug-in object of its own, a lone last channel
// through both inputs of one, of which the left result is kept: at 44100 Hz 16-bit,
// exactly what the add-on makes of each.
TEST_P(ChannelCounts, EachPairIsWhatTheAddOnMakesOfIt) {
    int channels = GetParam();
    WriteGainsFile(Settings(), kGains);
    constexpr size_t kFrames = 6000;
    Audio in{44100, channels, kWav16, Channels(kFrames, channels)};
    WriteAudio(File("in.wav"), in);
    RunResult run = Host({"process", File("in.wav"), "-o", File("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("resampled"), std::string::npos) << run.out;
    Audio out;
    ASSERT_TRUE(ReadAudio(File("out.wav"), out));
    ASSERT_EQ(out.channels, channels);
    ASSERT_EQ(out.samples.size(), in.samples.size());
    auto ch = static_cast<size_t>(channels);
    for (size_t left = 0; left < ch; left += 2) {
        size_t right = left + 1 < ch ? left + 1 : left;
        std::vector<int16_t> pair(kFrames * 2);
        for (size_t f = 0; f < kFrames; f++) {
            pair[2 * f] = in.samples[f * ch + left];
            pair[2 * f + 1] = in.samples[f * ch + right];
        }
        std::vector<int16_t> expected = EqualizeInProcess(pair, kGains);
        size_t differing = 0;
        for (size_t f = 0; f < kFrames; f++)
            differing += out.samples[f * ch + left] != expected[2 * f] ||
                         out.samples[f * ch + right] != expected[2 * f + (right != left)];
        EXPECT_EQ(differing, 0u) << "channels " << left + 1 << "-" << right + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChannelCounts, ::testing::Values(1, 3, 6),
                         [](const auto& param) { return std::to_string(param.param) + "ch"; });

namespace {

// Tones at the band centres, 0.04 of full scale each.
std::vector<int16_t> CentreTones(int rate, size_t frames) {
    std::vector<int16_t> out(frames * 2);
    for (size_t n = 0; n < frames; n++) {
        double t = static_cast<double>(n) / rate, sum = 0;
        for (double hz : kBandCentresHz)
            sum += 0.04 * std::sin(2 * std::numbers::pi * hz * t);
        out[2 * n] = out[2 * n + 1] = static_cast<int16_t>(std::lround(32767 * sum));
    }
    return out;
}

// The level of one frequency in the left channel's middle second, Hann windowed.
double Level(const std::vector<int16_t>& samples, int rate, double hz) {
    size_t frames = samples.size() / 2, length = static_cast<size_t>(rate);
    size_t start = (frames - length) / 2;
    std::complex<double> sum = 0;
    for (size_t n = 0; n < length; n++) {
        double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) /
                                        static_cast<double>(length));
        double phase = 2 * std::numbers::pi * hz * static_cast<double>(n) / rate;
        sum += w * samples[2 * (start + n)] * std::polar(1.0, -phase);
    }
    return std::abs(sum);
}

} // namespace

// Input at 48000 Hz goes to 44100 Hz for the add-on and back: its response at each
// band centre is the one at 44100 Hz, within what resampling twice costs.
TEST_F(HostTest, AnotherRateHasTheResponseOf44100Hz) {
    WriteGainsFile(Settings(), kGains);
    std::map<int, std::array<double, kBandCount>> gainDb;
    for (int rate : {44100, 48000}) {
        std::string in = File("in" + std::to_string(rate) + ".wav");
        std::string out = File("out" + std::to_string(rate) + ".wav");
        Audio audio{rate, 2, kWav16, CentreTones(rate, static_cast<size_t>(rate) * 2)};
        WriteAudio(in, audio);
        RunResult run = Host({"process", in, "-o", out});
        ASSERT_EQ(run.status, 0) << run.err;
        Audio result;
        ASSERT_TRUE(ReadAudio(out, result));
        ASSERT_EQ(result.rate, rate);
        for (size_t b = 0; b < kBandCount; b++)
            gainDb[rate][b] = 20 * std::log10(Level(result.samples, rate, kBandCentresHz[b]) /
                                              Level(audio.samples, rate, kBandCentresHz[b]));
    }
    // Measured: 0.00025 dB at 16 kHz, under 0.00006 dB elsewhere. The add-on run at 48000
    // Hz with its 44100 Hz filters would be off by whole dB.
    for (size_t b = 0; b < kBandCount; b++)
        EXPECT_NEAR(gainDb[48000][b], gainDb[44100][b], 0.01) << kBandCentresHz[b] << " Hz";
}

struct PipeCase {
    const char* name;
    const char* make; // a shell command writing IN
    const char* file;
    int outFormat = 0; // 0: the input's
};

using Pipes = MadeInputs<PipeCase>;

// A pipe is read once, from the front, to its end, whatever the container; the output
// holds every frame and the tags.
TEST_P(Pipes, AreReadToTheirEnd) {
    const PipeCase& c = GetParam();

    std::string out = File(std::string("out-") + c.file);
    std::string err = File("err.txt");
    std::string run = "cat '" + in + "' | " + EQHOST_PATH + " process /dev/stdin -o '" + out +
                      "' -q --settings-dir '" + Settings() + "' 2>'" + err + "'";
    EXPECT_EQ(std::system(run.c_str()), 0) << run;
    std::vector<unsigned char> message;
    ASSERT_TRUE(ReadFileBytes(err, message));
    EXPECT_EQ(std::string(message.begin(), message.end()), "");
    FileInfo after;
    ASSERT_TRUE(Inspect(out, after));
    EXPECT_EQ(after.frames, before.frames);
    EXPECT_EQ(after.format, c.outFormat ? c.outFormat : before.format) << std::hex << after.format;
    EXPECT_EQ(after.tags, before.tags);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Pipes,
    ::testing::Values(
        PipeCase{"wav", "sox -n -r 44100 -c 2 -b 16 IN synth 0.3 sine 300", "a.wav"},
        // Sizes 0xFFFFFFFF, as ffmpeg writes to a pipe: read to the end, and written as
        // RF64 that turns into WAV (with an extensible header) under 4 GiB. (Long enough
        // not to be read whole first.)
        PipeCase{"wav_of_unknown_length",
                 "ffmpeg -f lavfi -i sine=500:d=1:r=48000 -ac 2 -f wav pipe:1 > IN", "a.wav",
                 SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
        PipeCase{"rf64", "ffmpeg -f lavfi -i sine=500:d=0.3:r=48000 -ac 2 TAGS -rf64 always IN",
                 "a.wav"},
        PipeCase{"flac_tagged", "ffmpeg -f lavfi -i sine=500:d=0.3:r=96000 -ac 2 TAGS IN",
                 "a.flac"},
        PipeCase{"ogg_tagged",
                 "ffmpeg -f lavfi -i sine=500:d=0.3:r=44100 -ac 2 TAGS -c:a libvorbis IN", "a.ogg"},
        PipeCase{"mp3_tagged",
                 "ffmpeg -f lavfi -i sine=500:d=0.3:r=44100 -ac 2 TAGS -c:a libmp3lame IN",
                 "a.mp3"},
        PipeCase{"caf", "ffmpeg -f lavfi -i sine=500:d=0.3:r=44100 -ac 2 TAGS -c:a pcm_s16be IN",
                 "a.caf"},
        PipeCase{"aiff", "sox -n -r 22050 -c 1 -b 24 IN synth 0.3 sine 300", "a.aiff"}),
    [](const auto& param) { return std::string(param.param.name); });

struct DamageCase {
    const char* name;
    const char* make; // a shell command writing IN
    const char* file;
    const char* warning; // in the warning; null: none
};

using Damaged = MadeInputs<DamageCase>;

// A damaged input is processed as far as it can be read, and the warning names the file
// and how many frames of how many were read; an estimate is no promise, and a file
// without frames gives an output without frames.
TEST_P(Damaged, IsProcessedAsFarAsItGoes) {
    const DamageCase& c = GetParam();

    std::string out = File(std::string("out-") + c.file);
    RunResult run = Host({"process", in, "-o", out});
    EXPECT_EQ(run.status, 0) << run.err;
    FileInfo after;
    ASSERT_TRUE(Inspect(out, after));
    if (!c.warning) {
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(after.frames, before.frames);
        return;
    }
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    std::string start = "eqhost: warning: " + in + ": ";
    ASSERT_EQ(run.err.rfind(start, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" of 8000 frames"), std::string::npos) << run.err;
    long long read = -1;
    ASSERT_EQ(std::sscanf(run.err.c_str() + run.err.find(": read "), ": read %lld", &read), 1);
    EXPECT_EQ(after.frames, read);
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 8000);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Damaged,
    ::testing::Values(
        DamageCase{"truncated_wav",
                   "ffmpeg -f lavfi -i anoisesrc=r=44100 -ac 2 -af atrim=end_sample=8000 -f wav "
                   "IN.full && head -c 20000 IN.full > IN",
                   "a.wav", "truncated: read "},
        DamageCase{"truncated_flac",
                   "ffmpeg -f lavfi -i anoisesrc=r=44100 -ac 2 -af atrim=end_sample=8000 "
                   "-sample_fmt s16 -f flac IN.full && head -c 20000 IN.full > IN",
                   "a.flac", " of 8000 frames"},
        // Its frame count is an estimate: no truncation.
        DamageCase{"mp3_without_frame_index",
                   "ffmpeg -f lavfi -i sine=500:d=0.5:r=44100 -ac 2 -c:a libmp3lame -write_xing 0 "
                   "IN",
                   "a.mp3", nullptr},
        DamageCase{"wav_without_frames", "sox -n -r 44100 -c 2 -b 16 IN trim 0 0", "a.wav",
                   nullptr},
        DamageCase{"ogg_without_frames",
                   "ffmpeg -f lavfi -i anullsrc=r=44100 -t 0 -c:a libvorbis IN", "a.ogg", nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

// Where a container cannot hold a file without frames, an input without frames is an
// error and leaves nothing, rather than an output no program reads.
TEST_F(HostTest, NoFramesIntoAContainerThatNeedsOne) {
    ASSERT_EQ(Shell("sox -n -r 44100 -c 2 -b 16 '" + File("empty.wav") + "' trim 0 0"), 0);
    for (const char* name : {"out.flac", "out.mp3", "out.opus", "out.wv", "out.webm", "out.mka"}) {
        std::vector<std::string> before = Listing();
        RunResult run = Host({"process", File("empty.wav"), "-o", File(name)});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_NE(run.err.find("needs at least one frame"), std::string::npos) << run.err;
        EXPECT_EQ(Listing(), before) << name;
    }
}

// FLAC and Ogg hold UTF-8 tags only: a WAV's tag in Latin-1 comes out converted there
// (libFLAC refuses it, and libsndfile then crashed), and as its bytes in a WAV. A tag that
// is UTF-8 already is kept as it is.
TEST_F(HostTest, TagsThatAreNotUtf8AreConvertedWhereTheContainerHoldsOnlyUtf8) {
    const std::string in = File("latin1.wav");
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(in.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_set_string(file, SF_STR_TITLE, "Caf\xe9 \xb5");
    sf_set_string(file, SF_STR_ARTIST, "Caf\xc3\xa9");
    std::vector<short> frames(2 * 4410, 1000);
    sf_writef_short(file, frames.data(), 4410);
    sf_close(file);
    struct Case {
        const char* name;
        const char* title;
    } cases[] = {{"out.flac", "Caf\xc3\xa9 \xc2\xb5"},
                 {"out.ogg", "Caf\xc3\xa9 \xc2\xb5"},
                 {"out.wav", "Caf\xe9 \xb5"}};
    for (const Case& c : cases) {
        RunResult run = Host({"process", in, "-o", File(c.name)});
        ASSERT_EQ(run.status, 0) << c.name << run.err;
        FileInfo after;
        ASSERT_TRUE(Inspect(File(c.name), after)) << c.name;
        EXPECT_EQ(after.tags[SF_STR_TITLE], c.title) << c.name;
        EXPECT_EQ(after.tags[SF_STR_ARTIST], "Caf\xc3\xa9") << c.name;
    }
}

// --bits writes the equalizer's 16-bit samples exactly in a wider format, with none of
// libsndfile's scaling (float written by 32767, read by 1/32768).
TEST_F(HostTest, WiderOutputsHoldTheEqualizersSamplesExactly) {
    WriteGainsFile(Settings(), kGains);
    Audio in{44100, 2, kWav16, TestNoise(5000, 31, 0.9)};
    WriteAudio(File("in.wav"), in);
    std::vector<int16_t> expected = EqualizeInProcess(in.samples, kGains);
    for (auto [bits, encoding] : {std::pair{"24", SF_FORMAT_PCM_24},
                                  {"32", SF_FORMAT_PCM_32},
                                  {"float", SF_FORMAT_FLOAT},
                                  {"double", SF_FORMAT_DOUBLE}}) {
        std::string out = File(std::string("out-") + bits + ".wav");
        RunResult run = Host({"process", File("in.wav"), "-o", out, "--bits", bits});
        ASSERT_EQ(run.status, 0) << run.err;
        FileInfo result;
        ASSERT_TRUE(Inspect(out, result));
        EXPECT_EQ(result.format & SF_FORMAT_SUBMASK, encoding) << bits;
        ASSERT_EQ(result.samples.size(), expected.size()) << bits;
        size_t differing = 0;
        for (size_t i = 0; i < expected.size(); i++)
            differing += result.samples[i] != static_cast<float>(expected[i]) / 32768.0f;
        EXPECT_EQ(differing, 0u) << bits;
    }
}

// Float input above full scale is scaled by the preamp before anything clips it, and
// what clips without the preamp is counted.
TEST_F(HostTest, FloatAboveFullScaleIsScaledNotClipped) {
    // (ffmpeg's -ac would clip it.)
    ASSERT_EQ(Shell("ffmpeg -f lavfi -i "
                    "'aevalsrc=1.4*sin(2*PI*1000*t)|1.4*sin(2*PI*1000*t):s=44100:d=0.5' -c:a "
                    "pcm_f32le '" +
                    File("loud.wav") + "'"),
              0);
    FileInfo in;
    ASSERT_TRUE(Inspect(File("loud.wav"), in));
    ASSERT_GT(*std::max_element(in.samples.begin(), in.samples.end()), 1.3f);

    RunResult plain = Host({"process", File("loud.wav"), "-o", File("plain.wav")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("on the way in"), std::string::npos) << plain.out;

    RunResult scaled =
        Host({"process", File("loud.wav"), "-o", File("scaled.wav"), "--preamp", "-12"});
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_NE(scaled.out.find(", 0 samples clipped"), std::string::npos) << scaled.out;
    FileInfo out;
    ASSERT_TRUE(Inspect(File("scaled.wav"), out));
    EXPECT_EQ(out.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
    // A sine still: peak over rms is the square root of 2, where a clipped one has less.
    float peak = 0;
    double power = 0;
    size_t from = out.samples.size() / 4, to = 3 * out.samples.size() / 4;
    for (size_t i = from; i < to; i++) {
        peak = std::max(peak, std::abs(out.samples[i]));
        power += out.samples[i] * out.samples[i];
    }
    EXPECT_LT(peak, 0.9f);
    EXPECT_NEAR(peak / std::sqrt(power / static_cast<double>(to - from)), std::sqrt(2.0), 0.01);
}

// --quality reaches the lossy codecs: 0 writes a smaller file than 10.
TEST_F(HostTest, QualityChangesTheLossyCodecs) {
    Audio in{44100, 2, kWav16, TestNoise(44100, 32, 0.5)};
    WriteAudio(File("in.wav"), in);
    for (const char* extension : {".ogg", ".opus", ".mp3"}) {
        std::map<std::string, uintmax_t> size;
        for (const char* quality : {"0", "10"}) {
            std::string out = File(std::string("q") + quality + extension);
            RunResult run = Host({"process", File("in.wav"), "-o", out, "--quality", quality});
            ASSERT_EQ(run.status, 0) << run.err;
            size[quality] = std::filesystem::file_size(out);
        }
        EXPECT_LT(size["0"] * 2, size["10"]) << extension;
    }
}

// With a terminal on standard error the progress bar is drawn: it must learn each
// input's length from the run itself, never by opening the input once more, which
// would eat the front of a pipe.
TEST_F(HostTest, TheProgressBarReadsNoInputTwice) {
    Audio in{44100, 2, kWav16, TestNoise(30000, 33)};
    WriteAudio(File("in.wav"), in);
    std::string run = "cat " + File("in.wav") + " | " + EQHOST_PATH + " process /dev/stdin -o " +
                      File("out.wav") + " --settings-dir " + Settings();
    // script gives the run a terminal (a pseudo-terminal) on every stream.
    std::string command = "script -qec " + std::string("'") + run + "' /dev/null";
    ASSERT_EQ(Shell(command), 0) << command;
    Audio out;
    ASSERT_TRUE(ReadAudio(File("out.wav"), out));
    EXPECT_EQ(out.samples.size(), in.samples.size());
}

// On a pipe, libsndfile never comes back from some damaged WAV and AIFF headers that it
// refuses in a file (the stream's length bounds nothing): eqhost refuses them instead
// of hanging, a short stream as the file it is, a long one by its chunks.
TEST_F(HostTest, ADamagedHeaderOnAPipeIsAnErrorNotAHang) {
    std::vector<unsigned char> factLoop = {
        'R', 'I', 'F', 'F', 0x8C, 0,   0,   0,   'W',  'A',  'V',  'E',  'f',  'm',  't', ' ',
        16,  0,   0,   0,   1,    0,   2,   0,   0x44, 0xAC, 0,    0,    0x10, 0xB1, 2,   0,
        4,   0,   16,  0,   'f',  'a', 'c', 't', 0xF7, 0xFF, 0xFF, 0xFF, 0x5C, 0,    0,   0};
    factLoop.resize(factLoop.size() + 100, 'x'); // a fact chunk of 0xFFFFFFF7 bytes
    // An RF64 header that ends before its data chunk (found by the host_input fuzzer).
    std::vector<unsigned char> noData = {
        0x52, 0x46, 0x36, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0x57, 0x41, 0x56, 0x45, 0x78,
        0x73, 0x36, 0x34, 0x1C, 0x00, 0x00, 0x00, 0x14, 0x01, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFA, 0x28, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x66, 0x6D, 0x74, 0x20,
        0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x00,
        0x7D, 0x00, 0x00, 0x04, 0x00, 0x10, 0x00, 0x4C, 0x49, 0x53, 0x54, 0x24};
    // An AIFF comment chunk of 0xFFFFFFF7 bytes (found by the host_input fuzzer).
    std::vector<unsigned char> aiffComment = {0x46, 0x4F, 0x52, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x41,
                                              0x49, 0x46, 0x46, 0x43, 0x4F, 0x4D, 0x54, 0xFF, 0xFF,
                                              0xFF, 0xF7, 0x57, 0x6F, 0x58, 0x43, 0x34, 0xEC};
    std::vector<std::vector<unsigned char>> inputs;
    for (const auto& bytes : {factLoop, noData, aiffComment}) {
        inputs.push_back(bytes); // short: read whole and parsed as a file
        inputs.push_back(bytes);
        inputs.back().resize(100000, 'x'); // long: parsed as a stream
    }
    for (const auto& bytes : inputs) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        WriteFileBytes(File("bad.wav"), bytes);
        std::string err = File("err.txt");
        std::string run = "cat " + File("bad.wav") + " | timeout -s KILL 20 " + EQHOST_PATH +
                          " process /dev/stdin -o " + File("out.wav") + " --settings-dir " +
                          Settings() + " 2>" + err;
        int status = std::system(run.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        std::vector<unsigned char> message;
        ASSERT_TRUE(ReadFileBytes(err, message));
        std::string text(message.begin(), message.end());
        // A long stream's header is refused by eqhost; a short one by libsndfile, in its
        // own words ("channel count is zero").
        EXPECT_NE(text.find(bytes.size() > 65536 ? "damaged header" : "eqhost: /dev/stdin: "),
                  std::string::npos)
            << text;
        EXPECT_FALSE(FileExists(File("out.wav")));
    }
}

// libsndfile never comes back from some well-formed LIST chunks of kinds it does not read
// (a "wavl" list holding a chunk named F7 FF FF FF, found by the host_input fuzzer),
// before the audio or after it, nor (for hours) from an INFO chunk outside a list that
// claims 4 GiB and holds a chunk of no printable name (found by the host_ffmpeg_input
// fuzzer), nor from an INFO list whose last bytes are too few for a chunk, from which it
// reads one past the list's end (found so too): eqhost hides such a chunk from it and
// equalizes the file, from a file and from a pipe, exactly as the same file without it.
// Before the audio, the INFO chunk's claim covers the audio too: the file is refused as
// damaged, at once.
TEST_F(HostTest, AListLibsndfileDoesNotReadIsSkippedNotAHang) {
    auto le32 = [](std::vector<unsigned char>& out, uint32_t value) {
        for (int i = 0; i < 4; i++)
            out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    auto chunk = [&](std::vector<unsigned char>& out, const char* id,
                     const std::vector<unsigned char>& data) {
        out.insert(out.end(), id, id + 4);
        le32(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    };
    std::vector<unsigned char> fmt = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    std::vector<unsigned char> audio;
    for (int16_t sample : TestNoise(2205, 7)) {
        audio.push_back(static_cast<unsigned char>(sample & 0xFF));
        audio.push_back(static_cast<unsigned char>((sample >> 8) & 0xFF));
    }
    std::vector<unsigned char> list = {'w', 'a', 'v', 'l', 0xF7, 0xFF, 0xFF, 0xFF,
                                       4,   0,   0,   0,   'a',  'b',  'c',  'd'};
    // An INFO chunk whose size field says 4 GiB, holding a chunk of no printable name
    // that says 4 GiB too.
    std::vector<unsigned char> info = {'I',  'N',  'F',  'O',  0x20, 0x9E, 0xFE, 0xFF,
                                       0xFF, 0x8B, 0x0B, 0x23, 0xF7, 0xFF, 0xFF, 0xFF};
    auto wav = [&](bool listBefore, bool listAfter, bool infoBefore = false,
                   bool infoAfter = false) {
        std::vector<unsigned char> body = {'W', 'A', 'V', 'E'};
        chunk(body, "fmt ", fmt);
        if (listBefore)
            chunk(body, "LIST", list);
        if (infoBefore)
            body.insert(body.end(), info.begin(), info.end());
        chunk(body, "data", audio);
        if (listAfter)
            chunk(body, "LIST", list);
        if (infoAfter)
            body.insert(body.end(), info.begin(), info.end());
        std::vector<unsigned char> file = {'R', 'I', 'F', 'F'};
        le32(file, static_cast<uint32_t>(body.size()));
        file.insert(file.end(), body.begin(), body.end());
        return file;
    };
    WriteGainsFile(Settings(), kGains);
    WriteFileBytes(File("plain.wav"), wav(false, false));
    ASSERT_EQ(Shell(std::string(EQHOST_PATH) + " process " + File("plain.wav") + " -o " +
                    File("reference.wav") + " --settings-dir " + Settings()),
              0);
    Audio reference;
    ASSERT_TRUE(ReadAudio(File("reference.wav"), reference));
    ASSERT_FALSE(reference.samples.empty());
    // The bytes, as a file or through a pipe, equalized within 20 s as the plain file is.
    auto equalizesAsThePlainFile = [&](const std::vector<unsigned char>& bytes, bool pipe) {
        WriteFileBytes(File("listed.wav"), bytes);
        std::string in = pipe ? "- < " + File("listed.wav") : File("listed.wav");
        ASSERT_EQ(Shell("timeout -s KILL 20 " + std::string(EQHOST_PATH) + " process " + in +
                        " -o " + File("out.wav") + " -y --settings-dir " + Settings()),
                  0);
        Audio out;
        ASSERT_TRUE(ReadAudio(File("out.wav"), out));
        EXPECT_EQ(out.samples, reference.samples);
    };
    for (bool before : {true, false}) {
        for (bool pipe : {false, true}) {
            SCOPED_TRACE(std::string(before ? "before" : "after") + (pipe ? ", pipe" : ", file"));
            equalizesAsThePlainFile(wav(before, !before), pipe);
        }
    }
    // A LIST of nine bytes: its type and five bytes, which with those after the list
    // make a chunk header of no printable name saying 4 GiB.
    const std::vector<unsigned char> shortList = {'L',  'I',  'S',  'T',  9,    0,    0,
                                                  0,    'I',  'N',  'F',  'O',  0xFF, 0xFF,
                                                  0xFF, 0xFE, 0xF7, 0xFF, 0xFF, 0xFF};
    const std::vector<unsigned char> bigInfo = info;
    for (const auto* trailer : {&bigInfo, &shortList}) {
        info = *trailer;
        for (bool pipe : {false, true}) {
            SCOPED_TRACE(std::string(trailer == &bigInfo ? "INFO" : "short LIST") +
                         " after the audio" + (pipe ? ", pipe" : ", file"));
            equalizesAsThePlainFile(wav(false, false, false, true), pipe);
        }
    }
    info = bigInfo;
    WriteFileBytes(File("hiding.wav"), wav(false, false, true, false));
    EXPECT_EQ(Shell("timeout -s KILL 20 " + std::string(EQHOST_PATH) + " process " +
                    File("hiding.wav") + " -o " + File("hidden.wav") + " --settings-dir " +
                    Settings()),
              1 << 8);
}
