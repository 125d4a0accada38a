// The gains commands of eqhost in this process: an interrupt that arrives before the
// settings file is written leaves it as it was.

#include "Commands.h"
#include "HostError.h"
#include "HostHarness.h"
#include "Signals.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>

namespace {

// The exit status eqhost gives for what run does: 128 + the signal on an interrupt.
int StatusOf(const std::function<int()>& run) {
    try {
        return run();
    } catch (const Interrupted& e) {
        return 128 + e.signal;
    } catch (const std::exception&) {
        return kExitFailure;
    }
}

} // namespace

TEST(GainsInterrupt, EndsWith130AndWritesNothing) {
    const BandGains stored = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<std::pair<const char*, std::function<int(const CommonArgs&)>>> commands = {
        {"set", [](const CommonArgs& c) { return RunGainsSet(c, {"1k=7"}); }},
        {"reset", [](const CommonArgs& c) { return RunGainsReset(c); }},
        {"preset", [](const CommonArgs& c) { return RunGainsPreset(c, "bass"); }},
    };
    for (const auto& [name, command] : commands) {
        TempDir settings;
        WriteGainsFile(settings.Path(), stored);
        CommonArgs common{settings.Path(), ""};
        // In a child process: the handler keeps the signal for the rest of the process.
        EXPECT_EXIT(
            {
                InstallInterruptHandlers();
                std::raise(SIGINT); // Ctrl-C, before the command writes
                std::_Exit(StatusOf([&run = command, &common] { return run(common); }));
            },
            ::testing::ExitedWithCode(128 + SIGINT), "")
            << name;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(ReadFileBytes(settings.File("DSPPlugin_Equalizer.preferences"), bytes));
        EXPECT_EQ(bytes, std::vector<unsigned char>(stored.begin(), stored.end())) << name;
        EXPECT_EQ(ListFolder(settings.Path()).size(), 1u) << name; // no temporary file left
    }
}
