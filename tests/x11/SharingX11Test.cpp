// The X11 panel and player share the settings folder with other eqhost commands as
// the terminal ones do: a change made meanwhile is refused, and a failed save is
// reported with a non-zero status.

#include "X11Fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

namespace {

struct SharingCase {
    std::string name;
    std::string command; // as the refusal names it
};

void PrintTo(const SharingCase& c, std::ostream* out) {
    *out << c.name;
}

class X11Sharing : public X11Test, public ::testing::WithParamInterface<SharingCase> {};

} // namespace

TEST_P(X11Sharing, AGainsSetWhileTheWindowIsOpenIsRefusedNotUndone) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    WriteGains({});
    if (GetParam().name == "play") {
        // A FIFO without a writer: the player waits on it until q ends it.
        ASSERT_EQ(mkfifo(File("fifo").c_str(), 0666), 0);
        StartHost({"play", "--device", "null", File("fifo")});
    } else {
        StartHost({"panel"});
    }
    unsigned long w = WaitForWindow("Equalizer");
    ASSERT_NE(w, 0u) << HostErrors();
    std::string command = ShellQuote(EQHOST_PATH) + " gains set 1k=5 --settings-dir " +
                          ShellQuote(Settings()) + " >/dev/null 2>" + ShellQuote(File("set.err"));
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(FileText(File("set.err"))
                  .find(Settings() + " is in use by " + GetParam().command + " (process "),
              std::string::npos)
        << FileText(File("set.err"));
    Keys(w, {"Up", "q"});
    EXPECT_EQ(WaitForExit(), 0) << HostErrors();
    EXPECT_EQ(SavedGains(), (std::vector<int>{9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Closed: the folder is free again.
    status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << FileText(File("set.err"));
    EXPECT_EQ(SavedGains(), (std::vector<int>{9, 0, 0, 0, 0, 5, 0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Commands, X11Sharing,
                         ::testing::Values(SharingCase{"panel", "eqhost panel"},
                                           SharingCase{"play", "eqhost player"}),
                         [](const auto& param) { return param.param.name; });

TEST_F(X11Test, APanelWhoseGainsCannotBeSavedSaysSoAndFails) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    WriteGains({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    chmod(Settings().c_str(), 0555); // the settings file stays readable, the folder not writable
    chmod((Settings() + "/DSPPlugin_Equalizer.preferences").c_str(), 0444);
    StartHostAsOtherUser({"panel"});
    unsigned long w = WaitForWindow("Equalizer");
    ASSERT_NE(w, 0u) << HostErrors();
    Keys(w, {"Up", "q"});
    EXPECT_EQ(WaitForExit(), 1) << HostErrors();
    EXPECT_NE(HostErrors().find("the gains could not be saved in " + Settings()), std::string::npos)
        << HostErrors();
    EXPECT_EQ(SavedGains(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    chmod(Settings().c_str(), 0755);
}
