/*
 * Gives each panel test a new plug-in over one shared set of preferences, and finds the panel by
 * its window title. Tear-down destroys the plug-in, waits for the window and its thread to go, and
 * only then sets the gains back to 0.
 */
#include "PanelFixture.h"

#include "PPWindow.h"
#include "Preferences.h"

#include <chrono>
#include <thread>

std::vector<bigtime_t> SnoozesOfThisThread() {
    std::vector<bigtime_t> out;
    for (const auto& call : platform_testing::Recorded(std::this_thread::get_id()))
        if (call.kind == platform_testing::KernelCall::Snooze)
            out.push_back(call.time);
    return out;
}

void Panel::SetUp() {
    desktop::SetScreenFrame(BRect(0, 0, 1023, 767));
    platform_testing::SetSnoozeDivisor(1);
    record.settingsFolderPath = dir.Path().c_str();
    plugin = std::make_unique<MyPlugin>(&record);
    ThePrefs.PrefsChanged();
    platform_testing::ResetPeakWindowCount();
}

void Panel::TearDown() {
    platform_testing::StopRecording();
    platform_testing::SetSnoozeDivisor(100); // the wait after a window closes need not be real here
    plugin.reset();
    platform_testing::SetSnoozeDivisor(1);
    EXPECT_TRUE(desktop::WaitForNoWindowTitled("Equalizer"));
    // The title can vanish before the window's thread has ended, so the threads are waited for
    // separately.
    EXPECT_TRUE(WaitUntil([] { return platform_testing::LiveWindowThreads() == 0; }));
    // ThePrefs outlives the plug-in, so gains set by one test would carry over into the next.
    for (int band = 0; band < kBandCount; band++)
        ThePrefs.SetGain(static_cast<unsigned char>(band), 0);
    ThePrefs.PrefsChanged();
}

int32 Panel::PanelCount() {
    return static_cast<int32>(desktop::WindowsTitled("Equalizer").size());
}

int32 Panel::PanelWindow() {
    auto windows = desktop::WindowsTitled("Equalizer");
    // A failure here does not stop the caller: it gets 0 for no window, or the first of several.
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? 0 : windows.front().id;
}

desktop::SliderInfo Panel::Slider(int32 window, const char* label) {
    desktop::SliderInfo info{};
    EXPECT_TRUE(desktop::FindSlider(window, label, &info)) << label;
    return info;
}

void Panel::CloseAndWait(int32 window) {
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_TRUE(desktop::ClickCloseBox(window));
    ASSERT_TRUE(WaitUntil([] { return PPWindow::the_win.load() == nullptr; }));
    ASSERT_TRUE(desktop::WaitForNoWindowTitled("Equalizer"));
}
