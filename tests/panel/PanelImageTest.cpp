// The panel through the loaded add-on image, as a host uses it: open the panel, move
// a slider, delete the object, unload the image, and find the gain in the settings
// file.

#include "AddOnImage.h"
#include "TempDir.h"

#include <DesktopRobot.h>
#include <PlatformTesting.h>

#include <gtest/gtest.h>

TEST(PanelImage, AGainSetOnTheSliderReachesTheSettingsFile) {
    TempDir dir;
    AddOnImage image;
    ASSERT_GT(image.Id(), 0) << last_load_error();
    DSPPlugin* plugin = image.NewPlugin(dir.Path().c_str()); // null without NewPlugin
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->Prefs(false));
    auto windows = desktop::WindowsTitled("Equalizer");
    ASSERT_EQ(windows.size(), 1u);
    desktop::SliderInfo slider;
    ASSERT_TRUE(desktop::FindSlider(windows[0].id, "1k", &slider));
    ASSERT_TRUE(desktop::DragSlider(windows[0].id, slider.id, 40));

    platform_testing::SetSnoozeDivisor(100);
    delete plugin; // closes the window and waits for it
    platform_testing::SetSnoozeDivisor(1);
    EXPECT_TRUE(desktop::WindowsTitled("Equalizer").empty());
    // The window's thread must be out of the image's code before the image goes.
    for (int i = 0; i < 10000 && platform_testing::LiveWindowThreads() > 0; i++)
        snooze(1000);
    ASSERT_EQ(platform_testing::LiveWindowThreads(), 0);
    ASSERT_EQ(image.Unload(), B_OK);

    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(dir.File("DSPPlugin_Equalizer.preferences"), bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 0, 0, 0, 0, 40, 0, 0, 0, 0}));
}
