// eqhost panel driven in tmux: what it draws, what the keys and the mouse do, what it
// saves, and how it redraws when the terminal changes size.

#include "TermFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

std::vector<int> AsInts(const BandGains& gains) {
    return std::vector<int>(gains.begin(), gains.end());
}

std::vector<unsigned char> AsBytes(const BandGains& gains) {
    return std::vector<unsigned char>(gains.begin(), gains.end());
}

// A mouse report as an xterm sends it (X10 encoding): button 0 pressed, 3 released,
// 32 added while the pointer moves with a button down; cells counted from 0.
std::string MouseReport(int button, int column, int row) {
    return std::string("\033[M") + static_cast<char>(32 + button) + static_cast<char>(33 + column) +
           static_cast<char>(33 + row);
}

// The panel fits the terminal, nothing is drawn twice or left over outside it, and
// under it there is only the key help.
void ExpectClean(const Screen& screen, const PanelOnScreen& p, int columns) {
    SCOPED_TRACE(Text(screen));
    EXPECT_EQ(CountLines(screen, "Equalizer"), 1);
    EXPECT_EQ(CountLines(screen, "Left/Right"), 1);
    EXPECT_LT(p.right, columns);
    for (int row = 0; row < static_cast<int>(screen.size()); row++) {
        const std::u32string& line = screen[row];
        for (int c = 0; c < static_cast<int>(line.size()); c++) {
            bool inBox = row >= p.top && row <= p.bottom && c >= p.left && c <= p.right;
            if (row <= p.bottom && !inBox) {
                EXPECT_EQ(line[c], U' ') << "stray cell at row " << row << ", column " << c;
            }
        }
        if (row > p.top && row < p.bottom) {
            EXPECT_EQ(line[p.left], U'│') << "row " << row;
            EXPECT_EQ(line[p.right], U'│') << "row " << row;
        }
    }
    int below = 0;
    for (int row = p.bottom + 1; row < static_cast<int>(screen.size()); row++)
        below += screen[row].find_first_not_of(U' ') != std::u32string::npos;
    EXPECT_LE(below, 2) << "only the key help belongs under the panel";
    EXPECT_NE(Utf8(screen[p.bottom + 1]).find("Left/Right"), std::string::npos);
}

} // namespace

TEST_F(TermTest, PanelShowsTheStoredGainsAndSavesTheOneMoved) {
    const BandGains stored = {-10, 20, -30, 45, -50, 0, 60, -70, 80, -99};
    WriteGains(stored);
    StartHost({"panel"});
    PanelOnScreen panel = WaitForPanel();
    EXPECT_EQ(panel.labels, kLabels);
    EXPECT_EQ(panel.values, AsInts(stored));

    // Focus to "1k", up four key steps of 9, then four drags by 1.
    tmux->Keys({"Right", "Right", "Right", "Right", "Right", "Up", "Up", "Up", "Up"});
    tmux->Keys({"++++"}, true);
    BandGains moved = stored;
    moved[5] = 40;
    Screen screen;
    EXPECT_TRUE(
        tmux->WaitFor([&](const Screen& s) { return ValuesAre(s, AsInts(moved)); }, &screen))
        << Text(screen);

    tmux->Keys({"q"});
    EXPECT_EQ(WaitForExit(), 0) << Text(tmux->Capture());
    EXPECT_EQ(GainsBytes(), AsBytes(moved));
}

TEST_F(TermTest, KeysMoveTheFocusStepAndDragTheFocusedSlider) {
    StartHost({"panel"});
    WaitForPanel();
    // From "31": Left wraps to "16k", one step up. Tab to "62", drag by -1. Tab to
    // "125", two steps down, drag by +1. Tab to "250", a step up, then 0.
    tmux->Keys({"Left", "Up", "Tab", "Tab"});
    tmux->Keys({"-"}, true);
    tmux->Keys({"Tab", "Down", "Down"});
    tmux->Keys({"+"}, true);
    tmux->Keys({"Tab", "Up"});
    tmux->Keys({"0"}, true);
    const BandGains expected = {0, -1, -17, 0, 0, 0, 0, 0, 0, 9};
    Screen screen;
    EXPECT_TRUE(
        tmux->WaitFor([&](const Screen& s) { return ValuesAre(s, AsInts(expected)); }, &screen))
        << Text(screen);

    tmux->Keys({"Escape"});
    EXPECT_EQ(WaitForExit(), 0) << Text(tmux->Capture());
    EXPECT_EQ(GainsBytes(), AsBytes(expected));
}

TEST_F(TermTest, MousePressesAndDragsMoveASliderAndTheCloseBoxCloses) {
    StartHost({"panel"}, 90, 36);
    PanelOnScreen panel = WaitForPanel();
    Screen screen = tmux->Capture();
    int column = static_cast<int>(screen[panel.labelsRow].find(U"1k"));
    int top = panel.labelsRow + 1, bottom = panel.valuesRow - 1;

    tmux->Keys({MouseReport(0, column, top)}, true); // press at the top: the maximum
    EXPECT_TRUE(tmux->WaitFor(
        [&](const Screen& s) {
            return ValuesAre(s, {0, 0, 0, 0, 0, 99, 0, 0, 0, 0});
        },
        &screen))
        << Text(screen);
    tmux->Keys({MouseReport(32, column, (top + bottom) / 2), MouseReport(32, column, bottom),
                MouseReport(3, column, bottom)},
               true); // drag to the bottom and let go there: the minimum
    EXPECT_TRUE(tmux->WaitFor(
        [&](const Screen& s) {
            return ValuesAre(s, {0, 0, 0, 0, 0, -99, 0, 0, 0, 0});
        },
        &screen))
        << Text(screen);

    int closeBox = static_cast<int>(screen[panel.top].find(U"[x]")) + 1;
    tmux->Keys({MouseReport(0, closeBox, panel.top), MouseReport(3, closeBox, panel.top)}, true);
    EXPECT_EQ(WaitForExit(), 0) << Text(tmux->Capture());
    EXPECT_EQ(GainsBytes(), AsBytes({0, 0, 0, 0, 0, -99, 0, 0, 0, 0}));
}

TEST_F(TermTest, AResizedTerminalIsRedrawnWithoutGarbage) {
    const BandGains stored = {1, 2, 3, 4, 5, -6, -7, -8, -9, -10};
    WriteGains(stored);
    StartHost({"panel"}, 100, 40);
    PanelOnScreen panel = WaitForPanel();
    Screen first;
    EXPECT_TRUE(
        tmux->WaitFor([](const Screen& s) { return CountLines(s, "Left/Right") == 1; }, &first));
    ExpectClean(first, panel, 100);

    struct Size {
        int columns, rows;
    };
    for (Size size : {Size{64, 26}, Size{120, 45}, Size{50, 30}}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        ASSERT_TRUE(tmux->Resize(size.columns, size.rows));
        Screen screen;
        // Wait for a panel drawn for the new size: its box centred in the new width.
        EXPECT_TRUE(tmux->WaitFor(
            [&](const Screen& s) {
                // The key help is drawn last: a screen without it is a redraw in progress.
                return static_cast<int>(s.size()) == size.rows && FindPanel(s, &panel) &&
                       std::abs(panel.left - (size.columns - 1 - panel.right)) <= 1 &&
                       CountLines(s, "Left/Right") == 1;
            },
            &screen))
            << Text(screen);
        ExpectClean(screen, panel, size.columns);
        EXPECT_EQ(panel.values, AsInts(stored));
    }

    // Too small for the sliders: a note says how big it must be, and the panel comes
    // back when there is room again.
    ASSERT_TRUE(tmux->Resize(40, 12));
    Screen screen;
    EXPECT_TRUE(tmux->WaitFor([](const Screen& s) { return Contains(s, "too small"); }, &screen))
        << Text(screen);
    EXPECT_EQ(CountLines(screen, "Equalizer"), 1);
    ASSERT_TRUE(tmux->Resize(90, 36));
    EXPECT_TRUE(tmux->WaitFor(
        [&](const Screen& s) { return static_cast<int>(s.size()) == 36 && FindPanel(s, &panel); },
        &screen))
        << Text(screen);
    ExpectClean(screen, panel, 90);

    tmux->Keys({"q"});
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(GainsBytes(), AsBytes(stored));
}

TEST_F(TermTest, AboutShowsTheAlertModallyAndEnterPressesItsButton) {
    StartHost({"panel"});
    WaitForPanel();
    tmux->Keys({"a"});
    Screen screen;
    auto aboutShown = [](const Screen& s) {
        return Contains(s, "Graphical Equalizer") && Contains(s, "Version 0.2a") &&
               Contains(s, "Made by Marovin") && Contains(s, "E-mail: ") && Contains(s, "[ Bah! ]");
    };
    ASSERT_TRUE(tmux->WaitFor(aboutShown, &screen)) << Text(screen);
    // The title line is bold, the line after it is not.
    std::string styled = tmux->CaptureStyled();
    EXPECT_NE(styled.find("\033[1mGraphical Equalizer"), std::string::npos) << styled;
    EXPECT_EQ(styled.find("\033[1mVersion"), std::string::npos) << styled;

    // Modal: the panel's keys do nothing while it is open.
    tmux->Keys({"Up", "q"});
    EXPECT_FALSE(tmux->WaitFor([](const Screen& s) { return !Contains(s, "Graphical Equalizer"); },
                               nullptr, std::chrono::milliseconds(500)));
    tmux->Keys({"Enter"});
    // Waits for the whole redraw: a capture can fall between two of the terminal's
    // writes, with the alert's text overwritten and its button not yet.
    EXPECT_TRUE(tmux->WaitFor(
        [&](const Screen& s) {
            return !Contains(s, "Graphical Equalizer") && CountLines(s, "Bah!") == 0 &&
                   ValuesAre(s, std::vector<int>(kBandCount, 0));
        },
        &screen))
        << Text(screen);
    EXPECT_EQ(CountLines(screen, "Bah!"), 0);

    // Once closed it opens again.
    tmux->Keys({"a"});
    ASSERT_TRUE(tmux->WaitFor(aboutShown, &screen)) << Text(screen);
    tmux->Keys({"Enter"});
    EXPECT_TRUE(tmux->WaitFor([](const Screen& s) { return !Contains(s, "Graphical Equalizer"); }));
    tmux->Keys({"q"});
    EXPECT_EQ(WaitForExit(), 0) << Text(tmux->Capture());
}

TEST_F(TermTest, AnInterruptWithTheAboutAlertOpenStillSavesTheGains) {
    StartHost({"panel"});
    WaitForPanel();
    tmux->Keys({"Up"});
    EXPECT_TRUE(tmux->WaitFor([](const Screen& s) {
        return ValuesAre(s, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    }));
    tmux->Keys({"a"});
    ASSERT_TRUE(tmux->WaitFor([](const Screen& s) { return Contains(s, "[ Bah! ]"); }));
    tmux->Keys({"C-c"});
    EXPECT_EQ(WaitForExit(), 128 + 2) << Text(tmux->Capture());
    EXPECT_EQ(GainsBytes(), AsBytes({9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(TermTest, ClosingTheTerminalStillSavesTheGains) {
    StartHost({"panel"});
    WaitForPanel();
    tmux->Keys({"Right", "Down"});
    EXPECT_TRUE(tmux->WaitFor([](const Screen& s) {
        return ValuesAre(s, {0, -9, 0, 0, 0, 0, 0, 0, 0, 0});
    }));
    tmux.reset(); // the terminal goes: eqhost gets SIGHUP
    EXPECT_EQ(WaitForExit(), 128 + 1);
    EXPECT_EQ(GainsBytes(), AsBytes({0, -9, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(TermTest, ATerminalTooSmallShowsTheWholeMessageAndTakesOnlyTheKeysThatClose) {
    const BandGains stored = {1, 2, 3, 4, 5, -6, -7, -8, -9, -10};
    WriteGains(stored);
    StartHost({"panel"}, 30, 12);
    Screen screen;
    // The message, wrapped to the width, is there to its last word.
    auto whole = [](const Screen& s) {
        std::string joined;
        for (const std::u32string& row : s) {
            std::string line = Utf8(row);
            line.erase(line.find_last_not_of(' ') + 1);
            if (!line.empty())
                joined += (joined.empty() ? "" : " ") + line;
        }
        return joined.find("The terminal is too small for the panel \"Equalizer\": make it at "
                           "least ") != std::string::npos &&
               joined.find("(it is 30 x 12). q or Esc closes it.") != std::string::npos;
    };
    ASSERT_TRUE(tmux->WaitFor(whole, &screen)) << Text(screen);
    for (const std::u32string& row : screen)
        EXPECT_LE(Utf8(row).find_last_not_of(' ') + 1, 30u);

    // Keys that would move a slider, or open the About alert, do nothing unseen.
    tmux->Keys({"Up", "Up", "+", "0", "Right", "Up", "a"});
    ASSERT_TRUE(tmux->Resize(100, 40));
    PanelOnScreen panel = WaitForPanel();
    EXPECT_EQ(panel.values, AsInts(stored));
    EXPECT_FALSE(Contains(tmux->Capture(), "Bah!"));

    ASSERT_TRUE(tmux->Resize(30, 12));
    ASSERT_TRUE(tmux->WaitFor(whole, &screen)) << Text(screen);
    tmux->Keys({"q"});
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(GainsBytes(), AsBytes(stored));
}

TEST_F(TermTest, AnIdlePanelSleepsUntilSomethingHappens) {
    StartHost({"panel"});
    WaitForPanel();
    pid_t pid = HostPid();
    // The main thread waits on the terminal and on the desktop's changes: with no key
    // and nothing changing it does not wake, however fast the machine is. A wait on a
    // timer (a key timeout) would wake it more than a hundred times in these 5 s.
    long before = VoluntarySwitches(pid);
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    long after = VoluntarySwitches(pid);
    EXPECT_LE(after - before, 50);

    // And it still answers at once.
    tmux->Keys({"Up"});
    Screen screen;
    EXPECT_TRUE(tmux->WaitFor(
        [](const Screen& s) {
            return ValuesAre(s, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        },
        &screen))
        << Text(screen);
    tmux->Keys({"q"});
    EXPECT_EQ(WaitForExit(), 0) << Text(tmux->Capture());
}
