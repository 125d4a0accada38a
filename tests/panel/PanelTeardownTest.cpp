// Deleting the plug-in object: the quit request, the polls for a null the_win and the
// final sleep, observed through the snoozes the platform was asked for.

#include "PanelFixture.h"

#include "PPWindow.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

std::vector<bigtime_t> Polls(size_t count) {
    std::vector<bigtime_t> out(count, 100000);
    out.push_back(400000);
    return out;
}

// The messenger hook of the send test: when a messenger is about to read the window
// in gHoldFor, that window is asked to close and given a generous time to delete
// itself; gDeletedMeanwhile tells whether it did while the sender held its pointer.
std::atomic<const BHandler*> gHoldFor{nullptr};
std::atomic<bool> gHeld{false};
std::atomic<bool> gDeletedMeanwhile{false};

void CloseTheWindowBeingSentTo(const BHandler* handler) {
    const BHandler* expected = handler;
    if (!gHoldFor.compare_exchange_strong(expected, nullptr))
        return;
    gHeld = true;
    for (const auto& window : desktop::WindowsTitled("Equalizer"))
        desktop::ClickCloseBox(window.id);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < deadline) {
        if (platform_testing::LiveWindowThreads() == 0) { // the window thread ends after the delete
            gDeletedMeanwhile = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

TEST_F(Panel, DeletingWithNoWindowDoesNotSleep) {
    platform_testing::StartRecording();
    plugin.reset();
    EXPECT_TRUE(SnoozesOfThisThread().empty());
    EXPECT_EQ(PanelCount(), 0);
}

TEST_F(Panel, DeletingWithAWindowReturnsAfterItHasGonePlusTheFinalSleep) {
    ASSERT_TRUE(plugin->Prefs(false));
    PanelWindow();
    platform_testing::StartRecording();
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
    platform_testing::SetSnoozeDivisor(100);
    for (int32 count : {0, -1, INT32_MIN}) {
        platform_testing::StartRecording();
        PPWindow::WaitForNoWindow(count);
        EXPECT_EQ(SnoozesOfThisThread(), Polls(0)) << count;
    }
    EXPECT_EQ(PanelWindow(), window);
}

TEST_F(Panel, WaitingForAWindowThatStaysGivesUpAfterTheCount) {
    ASSERT_TRUE(plugin->Prefs(false));
    int32 window = PanelWindow();
    platform_testing::SetSnoozeDivisor(100);
    platform_testing::StartRecording();
    PPWindow::WaitForNoWindow(3);
    EXPECT_EQ(SnoozesOfThisThread(), Polls(3));
    EXPECT_EQ(PanelWindow(), window);
}

TEST_F(Panel, WaitingWithNoWindowReturnsAtOnce) {
    platform_testing::StartRecording();
    PPWindow::WaitForNoWindow(5);
    PPWindow::QuitWindow(99999);
    EXPECT_TRUE(SnoozesOfThisThread().empty());
}

TEST_F(Panel, QuitWindowClosesTheWindowInItsOwnThread) {
    ASSERT_TRUE(plugin->Prefs(false));
    PanelWindow();
    platform_testing::SetSnoozeDivisor(100);
    platform_testing::StartRecording();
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

TEST_F(Panel, DeletingWaitsOnlyForTheWindowItAskedToQuit) {
    // Another live object opens the next panel as soon as the first has gone, well
    // between two of the deleting thread's polls; the deletion must not wait for it.
    ASSERT_TRUE(plugin->Prefs(false));
    PanelWindow();
    auto other = std::make_unique<MyPlugin>(&record);
    platform_testing::StartRecording();
    std::atomic<bool> deleted{false};
    std::vector<bigtime_t> snoozes;
    std::thread deleter([&] {
        other.reset();
        snoozes = SnoozesOfThisThread();
        deleted = true;
    });
    ASSERT_TRUE(WaitUntil([] { return PPWindow::the_win.load() == nullptr; }));
    ASSERT_TRUE(plugin->Prefs(false));
    PPWindow* next = PPWindow::the_win.load();
    ASSERT_NE(next, nullptr);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!deleted.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool returned = deleted.load();
    bool nextStillOpen = PPWindow::the_win.load() == next;
    if (!returned) // let it finish
        for (const auto& w : desktop::WindowsTitled("Equalizer"))
            desktop::ClickCloseBox(w.id);
    deleter.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(nextStillOpen);
    ASSERT_GE(snoozes.size(), 1u);
    EXPECT_EQ(snoozes, Polls(snoozes.size() - 1));
}

TEST_F(Panel, AWindowClosingWhileASendHoldsItIsNotDeletedUnderTheSend) {
    // The sender is held just before its messenger reads the window, and the window
    // is closed meanwhile: it must not be deleted until the send is done.
    platform_testing::SetSnoozeDivisor(100);
    const std::pair<const char*, std::function<void()>> senders[] = {
        {"ShowWindow", [] { PPWindow::ShowWindow(); }},
        {"QuitWindow", [] { PPWindow::QuitWindow(99999); }},
    };
    for (const auto& [name, send] : senders) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(plugin->Prefs(false));
        PanelWindow();
        gHeld = false;
        gDeletedMeanwhile = false;
        gHoldFor = PPWindow::the_win.load();
        platform_testing::SetMessengerHook(CloseTheWindowBeingSentTo);
        send();
        platform_testing::SetMessengerHook(nullptr);
        gHoldFor = nullptr;
        EXPECT_TRUE(gHeld.load());
        EXPECT_FALSE(gDeletedMeanwhile.load());
        // Once the send is over, the window goes.
        EXPECT_TRUE(WaitUntil([] { return PPWindow::the_win.load() == nullptr; }));
        EXPECT_TRUE(desktop::WaitForNoWindowTitled("Equalizer"));
        EXPECT_TRUE(WaitUntil([] { return platform_testing::LiveWindowThreads() == 0; }));
    }
}
