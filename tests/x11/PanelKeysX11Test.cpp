// The panel's keys in the X window, typed with xdotool: the focus starts on the first
// slider and moves with Tab/Right and Shift+Tab/Left, Up/Down step by 9, + and - by
// 1, 0 sets 0; q, Escape and the window manager's close end the panel, and the gains
// saved then are the ones set.

#include "X11Fixture.h"

#include <csignal>
#include <thread>

namespace {

struct KeysCase {
    std::string name;
    std::vector<std::string> keys;
    std::vector<int> saved;
};

void PrintTo(const KeysCase& c, std::ostream* out) {
    *out << c.name;
}

class PanelKeys : public X11Test, public ::testing::WithParamInterface<KeysCase> {};

} // namespace

TEST_P(PanelKeys, MoveTheFocusAndStepTheSliders) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    WriteGains({0, 0, 0, 0, 0, 0, 0, 0, 0, 50});
    StartHost({"panel"});
    unsigned long w = WaitForWindow("Equalizer");
    ASSERT_NE(w, 0u) << HostErrors();
    Keys(w, GetParam().keys);
    EXPECT_EQ(WaitForExit(), 0) << HostErrors();
    EXPECT_EQ(SavedGains(), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PanelKeys,
    ::testing::Values(
        // Up on the first slider (focused at the start), Tab Up on the second, Right
        // plus on the third, Shift+Tab back to the second and minus, Left back to the
        // first and Down, then q.
        KeysCase{"FocusMovesAndSteps",
                 {"Up", "Tab", "Up", "Right", "plus", "shift+Tab", "minus", "Left", "Down", "q"},
                 {0, 8, 1, 0, 0, 0, 0, 0, 0, 50}},
        // 0 sets the focused slider to 0 and minus goes on from there; Escape closes.
        KeysCase{"ZeroThenMinus",
                 {"Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Up",
                  "Up", "0", "minus", "Escape"},
                 {0, 0, 0, 0, 0, 0, 0, 0, -1, 50}},
        // Steps stop at the ends of the range.
        KeysCase{"StepsStopAtTheEnds",
                 {"Right", "Right", "Right", "Up",   "Up",   "Up",   "Up",   "Up",
                  "Up",    "Up",    "Up",    "Up",   "Up",   "Up",   "Up",   "Right",
                  "Down",  "Down",  "Down",  "Down", "Down", "Down", "Down", "Down",
                  "Down",  "Down",  "Down",  "Down", "q"},
                 {0, 0, 0, 99, -99, 0, 0, 0, 0, 50}}),
    [](const ::testing::TestParamInfo<KeysCase>& param) { return param.param.name; });

// However the panel ends without its close, the gains set on it are saved: the X
// session going away (said in one line, status 1: the panel did not end as asked), or
// a signal that ends eqhost (its exit status 128 + signal).
TEST_F(X11Test, TheGainsAreSavedWhenTheDisplayGoesOrASignalEndsThePanel) {
    for (const char* how : {"display", "SIGTERM", "SIGHUP"}) {
        SCOPED_TRACE(how);
        unsigned long w = 0;
        ASSERT_NO_FATAL_FAILURE(StartPanelWithZeroGains(&w));
        Keys(w, {"Tab", "Up"});
        // The step has reached the window once its redraw is on screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int expected = 1;
        if (std::string(how) == "display") {
            server.reset();
        } else {
            int signal = std::string(how) == "SIGTERM" ? SIGTERM : SIGHUP;
            kill(host, signal);
            expected = 128 + signal;
        }
        EXPECT_EQ(WaitForExit(), expected) << HostErrors();
        EXPECT_EQ(SavedGains(), (std::vector<int>{0, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
        std::string lost = "eqhost: the connection to the X display was lost";
        EXPECT_EQ(HostErrors().find(lost) != std::string::npos, expected == 1) << HostErrors();
    }
}
