// eqhost panel and play refuse to start without a terminal or an audio device, with
// a message and status 1, before they load the image.

#include "TempDir.h"
#include "Tmux.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

namespace {

struct Result {
    int status = -1;
    std::string output;
};

// Runs eqhost with no terminal: stdin from /dev/null, output captured.
Result RunWithoutTerminal(const std::string& args) {
    std::string command = Quote(EQHOST_PATH) + " " + args + " </dev/null 2>&1";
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
         "cannot open audio device \"eqhost-no-such-device\""},
        {"play --device null " + Quote(dir.File("a.wav")) + " --settings-dir " + settings,
         "the panel needs a terminal"},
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
