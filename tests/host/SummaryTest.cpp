// What process says when it is done: durations, speed, gains, clipping and what to do
// about it; and the settings folder it only reads.

#include "Duration.h"
#include "HostFixture.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// The line of text that starts with start, without its newline; empty when none does.
std::string LineStarting(const std::string& text, const std::string& start) {
    size_t at = text.rfind("\n" + start);
    at = text.rfind(start, 0) == 0 ? 0 : at == std::string::npos ? at : at + 1;
    if (at == std::string::npos)
        return "";
    return text.substr(at, text.find('\n', at) - at);
}

} // namespace

TEST(DurationTest, ClockShowsHoursMinutesAndSeconds) {
    const struct {
        double seconds;
        bool tenths;
        const char* shown;
    } cases[] = {
        {0, true, "0:00:00.0"},
        {1.5, true, "0:00:01.5"},
        {59.96, true, "0:01:00.0"},
        {3723.44, true, "1:02:03.4"},
        {3599.6, false, "1:00:00"},
        {360000, false, "100:00:00"},
        {-1, true, "?"},
        {HUGE_VAL, true, "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Clock(c.seconds, c.tenths), c.shown) << c.seconds;
    EXPECT_EQ(WallTime(0.024), "0.02 s");
    EXPECT_EQ(WallTime(75), "0:01:15.0");
}

TEST_F(HostTest, TheSummarySaysHowMuchClippedAndSuggestsTheAutomaticPreamp) {
    WriteGainsFile(Settings(), {0, 99, 0, 0, 0, 99, 0, 0, 0, 0});
    WriteAudio(File("loud.wav"),
               Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(66150, 3, 0.9)});
    std::string gains = "gains 31=0 62=99 125=0 250=0 500=0 1k=99 2k=0 4k=0 8k=0 16k=0";

    RunResult run = Host({"process", File("loud.wav"), "-o", File("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string summary = LineStarting(run.out, File("loud.wav") + " -> ");
    EXPECT_NE(summary.find(": 0:00:01.5 of audio in "), std::string::npos) << run.out;
    // The speed only where the run took long enough to time.
    double wall = std::stod(summary.substr(summary.find(" of audio in ") + 13));
    EXPECT_EQ(summary.find("real time") != std::string::npos, wall >= 0.1) << summary;
    EXPECT_NE(summary.find("% of 132300)"), std::string::npos) << summary;
    EXPECT_EQ(summary.find(" 0 samples clipped"), std::string::npos) << summary;
    EXPECT_EQ(LineStarting(run.out, gains),
              gains + ", preamp 0.00 dB (" + Settings() + "/DSPPlugin_Equalizer.preferences)")
        << run.out;
    EXPECT_NE(LineStarting(run.out, "the output clipped: --preamp auto ").find("full scale"),
              std::string::npos)
        << run.out;

    RunResult automatic =
        Host({"process", File("loud.wav"), "-o", File("out.wav"), "-y", "--preamp", "auto"});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_NE(automatic.out.find(", 0 samples clipped\n"), std::string::npos) << automatic.out;
    EXPECT_EQ(automatic.out.find("clipped:"), std::string::npos) << automatic.out;
    EXPECT_EQ(LineStarting(automatic.out, gains + ", preamp -").empty(), false) << automatic.out;
}

TEST_F(HostTest, AMissingSettingsFolderIsReportedAndNotMade) {
    WriteAudio(File("in.wav"),
               Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(4410, 1)});
    std::string missing = File("nowhere");
    for (std::vector<std::string> command :
         {std::vector<std::string>{"process", File("in.wav"), "-o", File("out.wav")},
          std::vector<std::string>{"response"}}) {
        SCOPED_TRACE(command[0]);
        // Named: an error, before any work.
        std::vector<std::string> named = command;
        named.insert(named.end(), {"--settings-dir", missing});
        RunResult run = RunHost(named);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "eqhost: " + missing +
                               ": no such settings folder (eqhost gains set --settings-dir " +
                               missing + " makes it)\n");
        EXPECT_FALSE(FileExists(File("out.wav")));

        // The default one: said, and the run goes on with all gains 0.
        run = RunHost(command, {{"XDG_CONFIG_HOME", missing}});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "eqhost: " + missing + "/eqhost does not exist yet: all gains are 0\n");
        EXPECT_FALSE(std::filesystem::exists(missing));
        std::filesystem::remove(File("out.wav"));
    }
    RunResult run =
        RunHost({"process", File("in.wav"), "-o", File("out.wav")}, {{"XDG_CONFIG_HOME", missing}});
    EXPECT_NE(run.out.find("16k=0, preamp 0.00 dB (no settings file: all 0)"), std::string::npos)
        << run.out;
}

// The equalizer runs at 44100 Hz whatever the input's rate: what clipped on the way in
// and by the equalizer is counted among its samples, what clipped on the way out among
// the output's. The share is that of the stage that clipped most, of that stage's own
// samples, so it never passes 100% however loud a low-rate input is.
TEST_F(HostTest, TheClippedShareOfALowRateInputIsOfEachStagesOwnSamples) {
    WriteGainsFile(Settings(), {0, 0, 0, 0, 40, 40, 40, 40, 0, 0});
    constexpr size_t kFrames = 20000;
    // At 44100 Hz too: a sample the preamp clipped may clip again in the equalizer.
    for (int rate : {8000, 44100}) {
        WriteAudio(File("loud.wav"),
                   Audio{rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(kFrames, 5, 0.95)});
        const uint64_t outSamples = 2 * kFrames,
                       addOnSamples = rate == 44100 ? outSamples : 2 * 110250;
        for (const char* preamp : {"0", "20"}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, preamp " + preamp);
            RunResult run = Host(
                {"process", File("loud.wav"), "-o", File("out.wav"), "-y", "--preamp", preamp});
            ASSERT_EQ(run.status, 0) << run.err;
            std::string summary = LineStarting(run.out, File("loud.wav") + " -> ");
            auto count = [&](const std::string& stage) -> uint64_t {
                size_t at = summary.find(" " + stage);
                if (at == std::string::npos)
                    return 0;
                size_t start = summary.rfind(' ', at - 1) + 1;
                return std::stoull(summary.substr(start, at - start));
            };
            uint64_t in = count("on the way in"), equalizer = count("by the equalizer"),
                     out = count("on the way out");
            if (in == 0 && out == 0) // only the equalizer clipped: no stages shown
                equalizer = count("samples clipped");
            ASSERT_GT(equalizer, 0u) << summary;
            if (preamp == std::string("20")) {
                EXPECT_GT(in, 0u) << summary;
            }
            double expected = 100.0 * std::max({static_cast<double>(in) / addOnSamples,
                                                static_cast<double>(equalizer) / addOnSamples,
                                                static_cast<double>(out) / outSamples});
            bool atAddOn = expected > 100.0 * static_cast<double>(out) / outSamples;

            size_t open = summary.find(" samples clipped (");
            ASSERT_NE(open, std::string::npos) << summary;
            double share = -1;
            unsigned long long of = 0;
            char rest[32] = {};
            ASSERT_GE(std::sscanf(summary.c_str() + open, " samples clipped (%lf%% of %llu%31[^)]",
                                  &share, &of, rest),
                      2)
                << summary;
            EXPECT_LE(share, 100) << summary;
            EXPECT_NEAR(share, expected, expected >= 10 ? 0.5 : expected * 0.05) << summary;
            EXPECT_EQ(of, atAddOn ? addOnSamples : outSamples) << summary;
            EXPECT_EQ(std::string(rest), atAddOn && rate != 44100 ? " at 44100 Hz" : "") << summary;
        }
    }
}
