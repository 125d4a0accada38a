// The panel window and its registry, seen through the desktop: one window, where it
// opens, how a repeated request brings it forward, and how the registry is freed.

#include "PanelFixture.h"

#include "PPWindow.h"

#include <InterfaceDefs.h>
#include <OS.h>

#include <thread>

using desktop::WindowCall;

namespace {

std::vector<platform_testing::KernelCall> AcquiresOfThisThread() {
    std::vector<platform_testing::KernelCall> out;
    for (const auto& call : platform_testing::Recorded(std::this_thread::get_id()))
        if (call.kind == platform_testing::KernelCall::Acquire)
            out.push_back(call);
    return out;
}

int32 FreeUnits() {
    int32 count = -1;
    EXPECT_EQ(get_sem_count(PPWindow::WindowSemaphore.load(), &count), B_OK);
    return count;
}

} // namespace

struct ScreenCase {
    BRect screen;
    BRect window;
};

class PanelOnScreen : public Panel, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(PanelOnScreen, FirstRequestOpensOneCentredFloatingWindow) {
    desktop::SetScreenFrame(GetParam().screen);
    platform_testing::StartRecording();
    EXPECT_TRUE(plugin->Prefs(false));

    auto windows = desktop::WindowsTitled("Equalizer");
    ASSERT_EQ(windows.size(), 1u);
    const desktop::WindowInfo& w = windows.front();
    EXPECT_EQ(w.frame, GetParam().window);
    EXPECT_EQ(w.frame.Width(), 275);
    EXPECT_EQ(w.frame.Height(), 116);
    EXPECT_EQ(w.look, B_FLOATING_WINDOW_LOOK);
    EXPECT_EQ(w.feel, B_NORMAL_WINDOW_FEEL);
    EXPECT_EQ(w.flags, uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
    EXPECT_EQ(w.workspaces, uint32(B_CURRENT_WORKSPACE));
    EXPECT_FALSE(w.hidden);
    EXPECT_FALSE(w.minimized);
    EXPECT_EQ(desktop::Calls(w.id), std::vector<WindowCall>{WindowCall::Show});

    // The unit was taken with the 50-microsecond relative time-out.
    auto acquires = AcquiresOfThisThread();
    ASSERT_EQ(acquires.size(), 1u);
    EXPECT_EQ(acquires[0].sem, PPWindow::WindowSemaphore.load());
    EXPECT_EQ(acquires[0].flags, uint32(B_RELATIVE_TIMEOUT));
    EXPECT_EQ(acquires[0].time, 50);
    EXPECT_EQ(acquires[0].result, B_OK);

    // One view over the whole window, in the panel colour, holding the ten sliders.
    auto views = desktop::Views(w.id);
    ASSERT_EQ(views.size(), 11u);
    EXPECT_EQ(views[0].name, "view");
    EXPECT_EQ(views[0].frame, BRect(0, 0, 275, 116));
    EXPECT_EQ(views[0].resizingMode, uint32(B_FOLLOW_ALL));
    EXPECT_EQ(views[0].flags, uint32(B_WILL_DRAW | B_NAVIGABLE));
    EXPECT_EQ(views[0].viewColor, ui_color(B_PANEL_BACKGROUND_COLOR));
    for (size_t i = 1; i < views.size(); i++) {
        EXPECT_TRUE(views[i].isSlider);
        EXPECT_EQ(views[i].parent, views[0].id);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PanelOnScreen,
    ::testing::Values(ScreenCase{BRect(0, 0, 1023, 767), BRect(374, 325.5, 649, 441.5)},
                      ScreenCase{BRect(0, 0, 1919, 1079), BRect(822, 481.5, 1097, 597.5)},
                      ScreenCase{BRect(0, 0, 639, 479), BRect(182, 181.5, 457, 297.5)},
                      // Only the right and bottom edges of the screen count.
                      ScreenCase{BRect(100, 100, 1123, 867), BRect(424, 375.5, 699, 491.5)}));

TEST_F(Panel, RepeatedRequestBringsTheOpenWindowForward) {
    ASSERT_TRUE(plugin->Prefs(false));
    int32 window = PanelWindow();

    platform_testing::StartRecording();
    EXPECT_TRUE(plugin->Prefs(false));
    ASSERT_TRUE(desktop::Sync(window));
    EXPECT_EQ(PanelWindow(), window);
    auto acquires = AcquiresOfThisThread();
    ASSERT_EQ(acquires.size(), 1u);
    EXPECT_EQ(acquires[0].time, 50);
    EXPECT_EQ(acquires[0].result, B_TIMED_OUT);
    EXPECT_EQ(desktop::Calls(window),
              (std::vector<WindowCall>{WindowCall::Show, WindowCall::Hide, WindowCall::Unminimize,
                                       WindowCall::Show}));

    // A hidden, minimized window is only un-minimized and shown.
    PPWindow* panel = PPWindow::the_win.load();
    panel->Hide();
    panel->Minimize(true);
    EXPECT_TRUE(plugin->Prefs(false));
    ASSERT_TRUE(desktop::Sync(window));
    auto calls = desktop::Calls(window);
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(std::vector<WindowCall>(calls.begin() + 6, calls.end()),
              (std::vector<WindowCall>{WindowCall::Unminimize, WindowCall::Show}));
    desktop::WindowInfo info;
    ASSERT_TRUE(desktop::GetWindow(window, &info));
    EXPECT_FALSE(info.hidden);
    EXPECT_FALSE(info.minimized);
    EXPECT_EQ(platform_testing::PeakWindowCount(), 1);
}

TEST_F(Panel, CloseBoxFreesTheRegistryForANewWindow) {
    ASSERT_TRUE(plugin->Prefs(false));
    int32 first = PanelWindow();
    EXPECT_EQ(FreeUnits(), 0);
    CloseAndWait(first);
    EXPECT_EQ(FreeUnits(), 1);

    ASSERT_TRUE(plugin->Prefs(false));
    int32 second = PanelWindow();
    EXPECT_NE(second, first);
    EXPECT_EQ(platform_testing::PeakWindowCount(), 1);
}

TEST_F(Panel, QueryingThePrefsTouchesNothing) {
    platform_testing::StartRecording();
    EXPECT_TRUE(plugin->Prefs(true));
    EXPECT_TRUE(platform_testing::Recorded(std::this_thread::get_id()).empty());
    EXPECT_EQ(PanelCount(), 0);
    EXPECT_EQ(FreeUnits(), 1);
}

TEST_F(Panel, NoSemaphoreMeansNoPanelButPrefsStillAnswers) {
    sem_id saved = PPWindow::WindowSemaphore.exchange(B_NO_MORE_SEMS);
    EXPECT_TRUE(plugin->Prefs(false));
    EXPECT_EQ(PanelCount(), 0);
    PPWindow::WindowSemaphore.store(saved);
}

TEST_F(Panel, ObjectsShareOneRegistry) {
    auto other = std::make_unique<MyPlugin>(&record);
    ASSERT_TRUE(other->Prefs(false));
    int32 window = PanelWindow();
    EXPECT_TRUE(plugin->Prefs(false));
    ASSERT_TRUE(desktop::Sync(window));
    EXPECT_EQ(PanelWindow(), window);

    // Deleting one object closes the window and waits, but keeps the registry for the
    // object that is left.
    platform_testing::SetSnoozeDivisor(100);
    other.reset();
    EXPECT_EQ(PPWindow::the_win.load(), nullptr);
    EXPECT_EQ(PanelCount(), 0);
    EXPECT_EQ(FreeUnits(), 1);
    ASSERT_TRUE(plugin->Prefs(false));
    EXPECT_NE(PanelWindow(), window);
    EXPECT_EQ(platform_testing::PeakWindowCount(), 1);
}

TEST_F(Panel, ANewSemaphoreWaitsForTheUnitOfAWindowStillOpen) {
    ASSERT_TRUE(plugin->Prefs(false));
    int32 window = PanelWindow();
    sem_id old = PPWindow::WindowSemaphore.load();

    // As if the last object had gone (semaphore deleted, quit not yet handled) and a
    // new object came while the window is still open.
    PPWindow::DeleteWinSemaphore();
    PPWindow::CreateWinSemaphore();
    EXPECT_NE(PPWindow::WindowSemaphore.load(), old);
    EXPECT_EQ(FreeUnits(), 0);
    EXPECT_TRUE(plugin->Prefs(false));
    ASSERT_TRUE(desktop::Sync(window));
    EXPECT_EQ(PanelWindow(), window);

    // The closing window hands its unit to the new semaphore.
    CloseAndWait(window);
    EXPECT_EQ(FreeUnits(), 1);
    ASSERT_TRUE(plugin->Prefs(false));
    EXPECT_EQ(PanelCount(), 1);
}
