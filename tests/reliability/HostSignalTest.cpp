// eqhost process ended by a signal: the conventional status, no output written, and
// neither its temporary file nor its scratch settings folder left behind.

#include "HostHarness.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>

#include <filesystem>

class HostSignal : public ::testing::TestWithParam<int> {};

TEST_P(HostSignal, EndsTheRunAndLeavesNothingBehind) {
    const int sig = GetParam();
    TempDir dir;
    std::filesystem::create_directories(dir.File("settings"));
    std::filesystem::create_directories(dir.File("tmp"));
    WriteGainsFile(dir.File("settings"), {10, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Long enough that the run is still going when the signal comes.
    WriteAudio(dir.File("long.wav"),
               Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(44100 * 30, 9)});
    RunOptions options;
    options.env = {{"TMPDIR", dir.File("tmp")}};
    pid_t pid = StartHost({"process", dir.File("long.wav"), "-o", dir.File("out.wav"),
                           "--settings-dir", dir.File("settings")},
                          options);
    ASSERT_GT(pid, 0);
    bool running = WaitForTemporaryFile(dir.File("out.wav"));
    if (running)
        kill(pid, sig);
    int status = WaitHost(pid);
    if (!running || status == 0)
        GTEST_SKIP() << "the run ended before the signal came";
    EXPECT_EQ(status, 128 + sig);
    EXPECT_FALSE(FileExists(dir.File("out.wav")));
    for (const std::string& name : ListFolder(dir.Path()))
        EXPECT_EQ(name.find(".eqhost-"), std::string::npos) << name;
    EXPECT_EQ(ListFolder(dir.File("tmp")), std::vector<std::string>{}) << "scratch settings left";
}

INSTANTIATE_TEST_SUITE_P(Signals, HostSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });
