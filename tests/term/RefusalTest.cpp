// eqhost panel refuses to start without a terminal, and play without an audio device,
// with a message and status 1, before they load the image; play without a terminal
// plays with a progress line on stderr.

#include "TempDir.h"
#include "Tmux.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

struct Result {
    int status = -1;
    std::string output;
};

// Runs eqhost with no terminal: stdin from /dev/null, output captured (stderr too,
// unless it goes to errors).
Result RunWithoutTerminal(const std::string& args, const std::string& errors = "") {
    std::string command = Quote(EQHOST_PATH) + " " + args + " </dev/null 2>" +
                          (errors.empty() ? "&1" : Quote(errors));
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

TEST(TermRefusalTest, NoTerminalOrNoAudioDeviceIsAnErrorAndLeavesTheSettingsAlone) {
    TempDir dir;
    std::string settings = Quote(dir.File("settings"));
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"panel --settings-dir " + settings, "the panel needs a terminal"},
        {"play --device eqhost-no-such-device " + Quote(dir.File("a.wav")) + " --settings-dir " +
             settings,
         "cannot open audio device \"eqhost-no-such-device\": ALSA knows no such device; pick one "
         "with --device: null plays into nothing, plughw:0 is the first sound card (aplay -l "
         "lists them), file:FILE=out.wav,FORMAT=wav writes a WAV file\n"},
        // No terminal: play goes on without the panel, and skips the file it cannot read.
        {"play --device null " + Quote(dir.File("a.wav")) + " --settings-dir " + settings,
         "a.wav: cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = RunWithoutTerminal(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("ALSA lib"), std::string::npos) << r.output;
        EXPECT_FALSE(FileExists(dir.File("settings/DSPPlugin_Equalizer.preferences")));
    }
}

TEST(TermRefusalTest, PlayWithoutATerminalPlaysWithAProgressLineOnStderr) {
    TempDir dir;
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(dir.File("tone.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<int16_t> silence(44100 / 2 * 2);
    sf_writef_short(file, silence.data(), 44100 / 2);
    sf_close(file);

    // stdin not a terminal, stderr a file: one line as the file starts, none redrawn.
    Result r = RunWithoutTerminal("play --device null " + Quote(dir.File("tone.wav")) +
                                      " --settings-dir " + Quote(dir.File("settings")),
                                  dir.File("stderr"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, dir.File("tone.wav") + ": played 0:00:00.5, 0 samples clipped\n");
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(dir.File("stderr"), bytes));
    std::string line(bytes.begin(), bytes.end());
    EXPECT_EQ(line.rfind("Playing 1/1 tone.wav  0:00:00.", 0), 0u) << line;
    EXPECT_NE(line.find(" / 0:00:00.5  clipped 0\n"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    EXPECT_FALSE(FileExists(dir.File("settings/DSPPlugin_Equalizer.preferences")));
}
