// The panel and the player share the settings folder with other eqhost commands: a
// change made meanwhile is refused, a failed save is reported, and play can be left
// while it waits for an input that blocks.

#include "TermFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

std::vector<unsigned char> Gains(const BandGains& gains) {
    return {gains.begin(), gains.end()};
}

std::string Slurp(const std::string& path) {
    std::vector<unsigned char> bytes;
    ReadFileBytes(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST_F(TermTest, AGainsSetWhileThePanelIsOpenIsRefusedNotUndone) {
    StartHost({"panel"});
    WaitForPanel();
    std::string command = Quote(EQHOST_PATH) + " gains set 1k=5 --settings-dir " +
                          Quote(Settings()) + " >/dev/null 2>" + Quote(File("set.err"));
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(Slurp(File("set.err")).find(Settings() + " is in use by eqhost panel (process "),
              std::string::npos)
        << Slurp(File("set.err"));
    tmux->Keys({"Up", "q"});
    EXPECT_EQ(WaitForExit(), 0) << Text(tmux->Capture());
    EXPECT_EQ(GainsBytes(), Gains({9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Closed: the folder is free again, and no note is left in it.
    status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(File("set.err"));
    EXPECT_EQ(ListFolder(Settings()), std::vector<std::string>{"DSPPlugin_Equalizer.preferences"});
}

TEST_F(TermTest, APanelWhoseGainsCannotBeSavedSaysSoAndFails) {
    WriteGains({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    chmod(Settings().c_str(), 0555); // the settings file stays writable, the folder not
    chmod((Settings() + "/DSPPlugin_Equalizer.preferences").c_str(), 0444);
    StartHostAsOtherUser({"panel"});
    WaitForPanel();
    tmux->Keys({"Up", "q"});
    EXPECT_EQ(WaitForExit(), 1) << Text(tmux->Capture());
    EXPECT_NE(Slurp(File("stderr")).find("the gains could not be saved in " + Settings()),
              std::string::npos)
        << Slurp(File("stderr"));
    EXPECT_EQ(GainsBytes(), Gains({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// A folder the panel cannot save in is said when the panel opens, under it, not only
// when it closes.
TEST_F(TermTest, APanelInAFolderItCannotSaveInSaysSoWhenItOpens) {
    WriteGains({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    chmod((Settings() + "/DSPPlugin_Equalizer.preferences").c_str(), 0444);
    chmod(Settings().c_str(), 0555);
    StartHostAsOtherUser({"panel"});
    WaitForPanel();
    std::string screen = Text(tmux->Capture());
    EXPECT_NE(screen.find("changes will not be saved: "), std::string::npos) << screen;
    tmux->Keys({"q"});
    EXPECT_EQ(WaitForExit(), 1) << Text(tmux->Capture());
}

struct LeaveCase {
    const char* key;
    int status;
};

class LeavePlay : public TermTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavePlay, WhileItWaitsForAFifoWithoutAWriter) {
    ASSERT_EQ(mkfifo(File("fifo").c_str(), 0666), 0);
    StartHost({"play", "--device", "null", File("fifo")});
    WaitForPanel();
    EXPECT_TRUE(tmux->WaitFor([](const Screen& s) { return Contains(s, "waiting for "); }))
        << Text(tmux->Capture());
    tmux->Keys({"Up"});
    EXPECT_TRUE(tmux->WaitFor([](const Screen& s) {
        return ValuesAre(s, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    }));
    tmux->Keys({GetParam().key});
    EXPECT_EQ(WaitForExit(std::chrono::seconds(10)), GetParam().status) << Text(tmux->Capture());
    EXPECT_EQ(GainsBytes(), Gains({9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Keys, LeavePlay,
                         ::testing::Values(LeaveCase{"q", 0}, LeaveCase{"Escape", 0},
                                           LeaveCase{"C-c", 128 + SIGINT}),
                         [](const auto& param) {
                             std::string name = param.param.key;
                             return name == "C-c" ? std::string("ctrl_c") : name;
                         });
