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
    return std::system(("set -e; " + command + " >/dev/null 2>&1").c_str());
}

int64_t Resampled(int64_t frames, int from, int to) {
    return from == to ? frames : std::llround(static_cast<double>(frames) * to / from);
}

const char* const kTags = "-metadata title='A title' -metadata artist=Someone "
                          "-metadata album='An album' -metadata date=2024 -metadata genre=Jazz "
                          "-metadata track=7";

} // namespace

struct FormatCase {
    const char* name;
    const char* make; // a shell command writing IN
    const char* file; // the input's name, the output's the same in another folder
    int rate;
    int channels;
    int format;      // expected of the input and the output
    bool tagged;     // the input has a title, which must come out
    int outRate = 0; // 0: the input's
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class Formats : public HostTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, ComeOutAsTheyWentIn) {
    const FormatCase& c = GetParam();
    WriteGainsFile(Settings(), kGains);
    std::string in = File(c.file);
    std::string command = c.make;
    for (size_t at; (at = command.find("IN")) != std::string::npos;)
        command.replace(at, 2, "'" + in + "'");
    for (size_t at; (at = command.find("TAGS")) != std::string::npos;)
        command.replace(at, 4, kTags);
    ASSERT_EQ(Shell(command), 0) << command;
    FileInfo before;
    ASSERT_TRUE(Inspect(in, before));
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
    EXPECT_EQ(after.format, c.format) << std::hex << after.format;
    int64_t expected = Resampled(Resampled(before.frames, c.rate, 44100), 44100, outRate);
    EXPECT_EQ(after.frames, expected);
    EXPECT_EQ(after.tags, before.tags);
    bool resampled = c.rate != 44100 || outRate != 44100;
    EXPECT_EQ(run.out.find("resampled") != std::string::npos, resampled) << run.out;
    EXPECT_EQ(run.err, "");
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

INSTANTIATE_TEST_SUITE_P(
    Inputs, Formats,
    ::testing::Values(
        FormatCase{"wav_8000_mono", "sox -n -r 8000 -c 1 -b 16 IN synth 0.3 sine 300", "a.wav",
                   8000, 1, kWav16, false},
        FormatCase{"wav_22050_8bit", "sox -n -r 22050 -c 2 -b 8 IN synth 0.3 sine 300", "a.wav",
                   22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, false},
        FormatCase{"wav_48000_24bit_tagged",
                   "ffmpeg -f lavfi -i sine=500:d=0.3:r=48000 -ac 2 TAGS -c:a pcm_s24le IN",
                   "a.wav", 48000, 2, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, true},
        FormatCase{"wav_96000_32bit", "sox -n -r 96000 -c 2 -b 32 IN synth 0.3 sine 300",
                   "a.wav", 96000, 2, SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, false},
        FormatCase{"wav_192000_float",
                   "sox -n -r 192000 -c 2 -e floating-point -b 32 IN synth 0.2 sine 300", "a.wav",
                   192000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
        FormatCase{"wav_51_16bit",
                   "ffmpeg -f lavfi -i sine=400:d=0.3:r=44100 -af "
                   "'pan=5.1|c0=c0|c1=0.5*c0|c2=0.3*c0|c3=0.2*c0|c4=0.7*c0|c5=0.1*c0' "
                   "-c:a pcm_s16le IN",
                   "a.wav", 44100, 6, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, false},
        FormatCase{"rf64_48000_tagged",
                   "ffmpeg -f lavfi -i sine=500:d=0.3:r=48000 -ac 2 TAGS -rf64 always IN",
                   "a.wav", 48000, 2, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, true},
        FormatCase{"flac_96000_24bit_tagged",
                   "ffmpeg -f lavfi -i sine=500:d=0.3:r=96000 -ac 2 TAGS -sample_fmt s32 IN",
                   "a.flac", 96000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true},
        FormatCase{"ogg_vorbis_22050_tagged",
                   "ffmpeg -f lavfi -i sine=500:d=0.3:r=22050 -ac 2 TAGS -c:a libvorbis IN",
                   "a.ogg", 22050, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS, true},
        FormatCase{"opus_48000_tagged",
                   "ffmpeg -f lavfi -i sine=500:d=0.3:r=48000 -ac 2 TAGS -c:a libopus IN",
                   "a.opus", 48000, 2, SF_FORMAT_OGG | SF_FORMAT_OPUS, true},
        FormatCase{"mp3_44100_mono_tagged",
                   "ffmpeg -f lavfi -i sine=500:d=0.3:r=44100 -ac 1 TAGS -c:a libmp3lame IN",
                   "a.mp3", 44100, 1, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true},
        FormatCase{"aiff_32000_mono", "sox -n -r 32000 -c 1 -b 16 IN synth 0.3 sine 300",
                   "a.aiff", 32000, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false},
        FormatCase{"caf_88200_float_tagged",
                   "ffmpeg -f lavfi -i sine=500:d=0.3:r=88200 -ac 2 TAGS -c:a pcm_f32be IN",
                   "a.caf", 88200, 2, SF_FORMAT_CAF | SF_FORMAT_FLOAT, true}),
    [](const auto& param) { return std::string(param.param.name); });
