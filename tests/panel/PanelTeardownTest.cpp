// Deleting the plug-in object: the quit request, the polls for a null the_win and the
// final sleep, observed through the snoozes the platform was asked for.

#include "PanelFixture.h"

#include "panel/PPWindow.h"

#include <thread>

namespace {

std::vector<bigtime_t> Polls(size_t count) {
    std::vector<bigtime_t> out(count, 100000);
    out.push_back(400000);
    return out;
}

} // namespace

TEST_F(Panel, DeletingWithNoWindowDoesNotSleep) {
    desktop::StartRecording();
    plugin.reset();
    EXPECT_TRUE(SnoozesOfThisThread().empty());
    EXPECT_EQ(PanelCount(), 0);
}

TEST_F(Panel, DeletingWithAWindowReturnsAfterItHasGonePlusTheFinalSleep) {
    ASSERT_TRUE(plugin->Prefs(false));
    PanelWindow();
    desktop::StartRecording();
    bigtime_t start = system_time();
    plugin.reset(); // real time: the window must really be gone, then 0.4 s more
    bigtime_t elapsed = system_time() - start;

    EXPECT_EQ(PPWindow::the_win.load(), nullptr);
    EXPECT_EQ(PanelCount(), 0);
    EXPECT_GE(elapsed, 400000);
    // Polls while the window is there (none if it went at once), then the final sleep.
    auto snoozes = SnoozesOfThisThread();
    ASSERT_GE(snoozes.size(), 1u);
    EXPECT_EQ(snoozes, Polls(snoozes.size() - 1));
}

TEST_F(Panel, WaitingWithNoPollsStillSleepsWhenAWindowIsOpen) {
    ASSERT_TRUE(plugin->Prefs(false));
    int32 window = PanelWindow();
    desktop::SetSnoozeDivisor(100);
    for (int32 count : {0, -1, INT32_MIN}) {
        desktop::StartRecording();
        PPWindow::WaitForNoWindow(count);
        EXPECT_EQ(SnoozesOfThisThread(), Polls(0)) << count;
    }
    EXPECT_EQ(PanelWindow(), window);
}

TEST_F(Panel, WaitingForAWindowThatStaysGivesUpAfterTheCount) {
    ASSERT_TRUE(plugin->Prefs(false));
    int32 window = PanelWindow();
    desktop::SetSnoozeDivisor(100);
    desktop::StartRecording();
    PPWindow::WaitForNoWindow(3);
    EXPECT_EQ(SnoozesOfThisThread(), Polls(3));
    EXPECT_EQ(PanelWindow(), window);
}

TEST_F(Panel, WaitingWithNoWindowReturnsAtOnce) {
    desktop::StartRecording();
    PPWindow::WaitForNoWindow(5);
    PPWindow::QuitWindow(99999);
    EXPECT_TRUE(SnoozesOfThisThread().empty());
}

TEST_F(Panel, QuitWindowClosesTheWindowInItsOwnThread) {
    ASSERT_TRUE(plugin->Prefs(false));
    PanelWindow();
    desktop::SetSnoozeDivisor(100);
    desktop::StartRecording();
    PPWindow::QuitWindow(99999);
    EXPECT_EQ(PPWindow::the_win.load(), nullptr);
    EXPECT_EQ(PanelCount(), 0);
    auto snoozes = SnoozesOfThisThread();
    ASSERT_GE(snoozes.size(), 1u);
    EXPECT_EQ(snoozes, Polls(snoozes.size() - 1));
    // The unit is back: the next request opens a window again.
    ASSERT_TRUE(plugin->Prefs(false));
    EXPECT_EQ(PanelCount(), 1);
}
