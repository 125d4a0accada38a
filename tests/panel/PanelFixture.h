// A plug-in object with its own settings folder, a 1024 x 768 screen, and helpers to
// find the panel window on the desktop. Tear-down closes any window left open.
#ifndef TEST_PANEL_FIXTURE_H
#define TEST_PANEL_FIXTURE_H

#include "MyPlugin.h"
#include "TempDir.h"

#include <DesktopRobot.h>
#include <PlatformTesting.h>

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class Panel : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The one panel window on the desktop; fails the test when there is not exactly one.
    int32 PanelWindow();
    int32 PanelCount();
    desktop::SliderInfo Slider(int32 window, const char* label);
    void CloseAndWait(int32 window);

    TempDir dir;
    PluginConstructorStruct record{0, nullptr};
    std::unique_ptr<MyPlugin> plugin;
};

// The calls recorded from the calling thread, of one kind.
std::vector<bigtime_t> SnoozesOfThisThread();

#endif
