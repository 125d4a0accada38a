// --match-loudness: inputs made with sox, equalized with strong gains, measured with
// ffmpeg's ebur128 filter: the output is as loud as the input, and eqhost says what gain
// it applied and what that gain clipped.

#include "HostFixture.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace {

int Shell(const std::string& command) {
    return std::system(("{ set -e; " + command + "; } >/dev/null 2>&1").c_str());
}

// Integrated loudness in LUFS as ffmpeg's ebur128 filter gives it, from skip seconds on;
// NaN when it says none.
double FfmpegLufs(const std::string& path, double skip = 0) {
    std::string command = "ffmpeg -nostdin -nostats -hide_banner -ss " + std::to_string(skip) +
                          " -i '" + path + "' -af ebur128 -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nan("");
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    pclose(pipe);
    std::smatch match;
    std::string summary = text.substr(std::min(text.rfind("Summary:"), text.size()));
    if (!std::regex_search(summary, match, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)")))
        return std::nan("");
    return std::stod(match[1]);
}

// The gain in "loudness matched: ... gain -4.30 dB".
double ReportedGainDb(const std::string& text) {
    std::smatch match;
    if (!std::regex_search(text, match,
                           std::regex(R"(loudness matched: input -?[0-9.]+ LUFS, equalized )"
                                      R"(-?[0-9.]+ LUFS, gain ([-+][0-9.]+) dB)")))
        return std::nan("");
    return std::stod(match[1]);
}

// ffmpeg prints a tenth of a LU: within 0.1 as it prints them.
constexpr double kWithin = 0.1 + 1e-9;

constexpr BandGains kBassUpMidsDown = {70, 60, 20, 0, -30, -60, -40, 0, 30, 0};
constexpr BandGains kOnlyBass = {0, 0, 0, -90, -90, -90, -90, -90, -90, -90};

struct MatchCase {
    const char* name;
    const char* make; // IN is the input's path
    const char* input;
    const char* output;
    BandGains gains;
    std::vector<std::string> options;
};

class LoudnessMatch : public HostTest, public ::testing::WithParamInterface<MatchCase> {};

} // namespace

TEST_P(LoudnessMatch, OutputIsAsLoudAsTheInput) {
    const MatchCase& c = GetParam();
    WriteGainsFile(Settings(), c.gains);
    std::string in = File(std::string("in-") + c.input);
    std::string make = std::regex_replace(c.make, std::regex("IN"), "'" + in + "'");
    ASSERT_EQ(Shell(make), 0) << make;
    std::string plain = File(std::string("plain-") + c.output);
    std::string out = File(c.output);
    std::vector<std::string> args = {"process", in, "-o", plain};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Host(args).status, 0);
    args[3] = out;
    args.push_back("--match-loudness");
    RunResult run = Host(args);
    ASSERT_EQ(run.status, 0) << run.err;

    double input = FfmpegLufs(in), equalized = FfmpegLufs(plain), matched = FfmpegLufs(out);
    ASSERT_FALSE(std::isnan(input) || std::isnan(equalized) || std::isnan(matched));
    // The gains change the loudness by far more than the tolerance.
    EXPECT_GT(std::abs(equalized - input), 1.0) << input << " " << equalized;
    EXPECT_NEAR(matched, input, kWithin) << run.out;
    EXPECT_NEAR(ReportedGainDb(run.out), input - equalized, 0.15) << run.out;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LoudnessMatch,
    ::testing::Values(
        // 44100 Hz 16-bit: the equalizer's own samples, scaled and dithered again.
        MatchCase{"pink_wav",
                  "sox -R -n -r 44100 -c 2 -b 16 IN synth 12 pinknoise vol 0.25",
                  "pink.wav",
                  "pink.wav",
                  kBassUpMidsDown,
                  {}},
        // A mix of a bass line, a melody and noise at 48000 Hz, resampled both ways.
        MatchCase{"music_flac",
                  "sox -R -n -r 48000 -c 2 -b 24 IN synth 12 square 55 sine 440 pinknoise "
                  "remix 1,2v0.3 2,3v0.3 tremolo 3 40 vol 0.3",
                  "music.flac",
                  "music.flac",
                  kBassUpMidsDown,
                  {}},
        // All but the bass cut away: the quieter output is raised, into float samples.
        MatchCase{"cut_float",
                  "sox -R -n -r 44100 -c 2 -b 16 IN synth 12 pinknoise vol 0.3",
                  "cut.wav",
                  "cut.wav",
                  kOnlyBass,
                  {"--bits", "float"}},
        MatchCase{"mono_aiff",
                  "sox -R -n -r 32000 -c 1 -b 16 IN synth 12 pinknoise vol 0.2",
                  "mono.aiff",
                  "mono.aiff",
                  kBassUpMidsDown,
                  {}},
        // Lossy outputs: measured before the encoder, which keeps the loudness.
        MatchCase{"wav_to_opus",
                  "sox -R -n -r 44100 -c 2 -b 16 IN synth 12 pinknoise vol 0.25",
                  "pink.wav",
                  "pink.opus",
                  kBassUpMidsDown,
                  {}},
        MatchCase{"wav_to_mp3",
                  "sox -R -n -r 44100 -c 2 -b 16 IN synth 12 pinknoise vol 0.25",
                  "pink.wav",
                  "pink.mp3",
                  kBassUpMidsDown,
                  {}}),
    [](const auto& param) { return std::string(param.param.name); });

// A loud input whose mids and highs are cut: the gain that restores the loudness takes the peaks
// past full scale. The warning says so with the gain that would not clip, the hint
// names the way out, and that way keeps the loudness without a clipped sample.
TEST_F(HostTest, LoudnessGainThatClipsIsReportedWithAWayOut) {
    WriteGainsFile(Settings(), kOnlyBass);
    // Most of the loudness in a 1 kHz tone that the gains take away, a 62 Hz one left.
    std::string in = File("loud.wav");
    ASSERT_EQ(Shell("cd '" + dir.Path() +
                    "' && sox -n -r 44100 -c 2 -b 16 k.wav synth 8 sine 1000 vol 0.7 && "
                    "sox -n -r 44100 -c 2 -b 16 b.wav synth 8 sine 62 vol 0.25 && "
                    "sox -m -v 1 k.wav -v 1 b.wav loud.wav"),
              0);
    RunResult run = Host({"process", in, "-o", File("out.wav"), "--match-loudness"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::regex_search(
        run.err, std::regex(R"(eqhost: warning: .*out\.wav: the loudness gain of \+[0-9.]+ dB )"
                            R"(takes the peaks to \+[0-9.]+ dBFS: [1-9][0-9]* samples clipped; )"
                            R"(at most [-+][0-9.]+ dB would not clip)")))
        << run.err;
    EXPECT_NE(run.out.find("the output clipped with --match-loudness"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("with --preamp auto and float samples (--bits float) nothing clips; "
                           "otherwise gains that cut less need less gain"),
              std::string::npos)
        << run.out;

    RunResult kept = Host({"process", in, "-o", File("kept.wav"), "--match-loudness", "--preamp",
                           "auto", "--bits", "float"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(kept.out.find(", 0 samples clipped"), std::string::npos) << kept.out;
    EXPECT_TRUE(std::regex_search(kept.out, std::regex(R"(peaks at \+[0-9.]+ dBFS kept in the )"
                                                       R"(float samples)")))
        << kept.out;
    EXPECT_EQ(kept.err.find("warning"), std::string::npos) << kept.err;
    EXPECT_NEAR(FfmpegLufs(File("kept.wav")), FfmpegLufs(in), kWithin);
}

// The loudness matched is the chosen track's: a file whose second track is 26 dB quieter
// than its first, equalized as --track 2 and as --all-tracks, comes out as loud as each
// track in turn.
TEST_F(HostTest, EachTrackIsMatchedToItsOwnLoudness) {
    WriteGainsFile(Settings(), kBassUpMidsDown);
    const std::string in = File("two.mkv");
    ASSERT_EQ(Shell("ffmpeg -f lavfi -i sine=300:d=3 -f lavfi -i 'sine=500:d=3,volume=0.05' "
                    "-map 0 -map 1 -c:a flac '" +
                    in + "'"),
              0);
    ASSERT_EQ(Shell("ffmpeg -i '" + in + "' -map 0:a:1 '" + File("second.wav") + "'"), 0);
    RunResult one = Host({"process", in, "--track", "2", "-o", File("t2.wav"), "--match-loudness"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NEAR(FfmpegLufs(File("t2.wav")), FfmpegLufs(File("second.wav")), kWithin);
    RunResult all = Host({"process", in, "--all-tracks", "--output-dir", File("all"), "--format",
                          "wav", "--match-loudness"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_NEAR(FfmpegLufs(File("all/two.track2.wav")), FfmpegLufs(File("second.wav")), kWithin)
        << all.out;
}

// Silence has no loudness to match: the output is the plain one, and eqhost says why.
TEST_F(HostTest, SilentInputIsNotMatched) {
    WriteGainsFile(Settings(), kBassUpMidsDown);
    Audio silence{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<int16_t>(44100 * 2)};
    WriteAudio(File("silence.wav"), silence);
    RunResult run =
        Host({"process", File("silence.wav"), "-o", File("out.wav"), "--match-loudness"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("loudness not matched: the input is silent"), std::string::npos)
        << run.out;
    Audio out;
    ASSERT_TRUE(ReadAudio(File("out.wav"), out));
    EXPECT_EQ(out.samples, silence.samples);
}

// The input is read twice: a stream cannot be.
TEST_F(HostTest, LoudnessMatchRefusesStandardInput) {
    RunResult run = Host({"process", "-", "-o", File("out.wav"), "--match-loudness"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("standard input: --match-loudness reads each input twice"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(File("out.wav")));
}

// play: the running gain converges; what is heard after the first seconds is as loud as
// the file, and the closing line gives the gain.
TEST_F(HostTest, PlayMatchesTheLoudnessAsItGoes) {
    WriteGainsFile(Settings(), kBassUpMidsDown);
    std::string in = File("pink48.wav");
    ASSERT_EQ(Shell("sox -R -n -r 48000 -c 2 -b 16 '" + in + "' synth 8 pinknoise vol 0.25"), 0);
    // The equalizer's own loudness, from process (play runs in real time).
    ASSERT_EQ(Host({"process", in, "-o", File("plain.wav")}).status, 0);
    RunResult run = Host({"play", in, "--device",
                          "file:FILE=" + File("matched.wav") + ",FORMAT=wav", "--match-loudness"});
    ASSERT_EQ(run.status, 0) << run.err;
    double input = FfmpegLufs(in, 3), plain = FfmpegLufs(File("plain.wav"), 3),
           matched = FfmpegLufs(File("matched.wav"), 3);
    EXPECT_GT(std::abs(plain - input), 1.0);
    EXPECT_NEAR(matched, input, 0.2);
    std::smatch gain;
    ASSERT_TRUE(
        std::regex_search(run.out, gain,
                          std::regex(R"(played 0:00:08.0, 0 samples clipped, loudness gain )"
                                     R"(([-+][0-9.]+) dB at the end)")))
        << run.out;
    EXPECT_NEAR(std::stod(gain[1]), input - plain, 0.3);
}
