// eqhost run in a private tmux server on a scratch settings folder. Sanitizer reports
// of the eqhost process go into the scratch folder (its terminal is tmux's) and fail
// the test.
#ifndef TEST_TERM_FIXTURE_H
#define TEST_TERM_FIXTURE_H

#include "BandGains.h"
#include "TempDir.h"
#include "Tmux.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern const std::vector<std::string> kLabels;

// The panel as drawn: its box and, inside it, the labels and values lines.
struct PanelOnScreen {
    int top = -1, bottom = -1, left = -1, right = -1; // the box's border cells
    int labelsRow = -1, valuesRow = -1;
    std::vector<std::string> labels;
    std::vector<int> values;
};
// False when the screen shows no whole panel.
bool FindPanel(const Screen& screen, PanelOnScreen* panel);
// The values on screen, when the panel is there.
bool ValuesAre(const Screen& screen, const std::vector<int>& values);

// The times the process's main thread has gone to sleep of its own accord (a wait that
// blocked); -1 when the process has gone.
long VoluntarySwitches(pid_t pid);

class TermTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    enum class Streams {
        Terminal,         // stdin and stdout the terminal, stderr into the scratch folder
        InputFromNothing, // stdin /dev/null, stdout and stderr the terminal
    };
    // Starts "eqhost ARGS --settings-dir SETTINGS" in a terminal of that size.
    void StartHost(const std::vector<std::string>& args, int columns = 100, int rows = 40,
                   Streams streams = Streams::Terminal);
    // The same as another user (uid and gid 65534) when the tests run as root, from a
    // copy of eqhost, the platform library and the image in the scratch folder, which
    // goes to that user: root would write what a person may not.
    void StartHostAsOtherUser(const std::vector<std::string>& args);
    // program: the command line that starts eqhost.
    void StartProgram(const std::vector<std::string>& args, int columns, int rows, Streams streams,
                      const std::string& program);
    std::string Settings() const { return dir.File("settings"); }
    std::string File(const std::string& name) const { return dir.File(name); }
    void WriteGains(const BandGains& gains);
    // The settings file's bytes (empty when missing).
    std::vector<unsigned char> GainsBytes();
    // Waits (bounded) until eqhost has ended; its exit status (128 + the signal that
    // ended it), -1 when it did not end in time.
    int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits until the panel is drawn; its layout.
    PanelOnScreen WaitForPanel();
    // eqhost's process id, as its start wrote it (0 before).
    pid_t HostPid();
    // How often eqhost's main thread went to sleep of its own accord while the test
    // waited span; -1 when eqhost has gone.
    long SleepsOver(std::chrono::seconds span);

    TempDir dir;
    std::unique_ptr<Tmux> tmux;
};

#endif
