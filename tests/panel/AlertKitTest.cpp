// Text views with styled runs, fonts and alerts of the interface kit.

#include <Alert.h>
#include <Desktop.h>
#include <Font.h>
#include <PlatformTesting.h>
#include <TextView.h>

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Checks styled text and alerts through two lookups: one reads back the font and colour at a text
// offset, the other finds an open alert on the desktop by its text. The text tests work directly
// on a view that is in no window. The alert tests run the blocking Go call in a separate thread,
// wait until the alert is on the desktop, press a button from the test thread and then join. Each
// alert test ends by waiting until no window thread is left.
BFont FontAt(const BTextView& view, int32 offset, rgb_color* color = nullptr) {
    BFont font;
    view.GetFontAndColor(offset, &font, color);
    return font;
}

// Zero stands for "no such alert", so the result can be used as a condition in the waits. An id
// whose GetAlert fails is skipped, and the first match wins.
int32 AlertWithText(const std::string& text) {
    for (int32 id : desktop::Alerts()) {
        desktop::AlertInfo info;
        if (desktop::GetAlert(id, &info) && info.text == text)
            return id;
    }
    return 0;
}

} // namespace

TEST(TextView, RestylesTheSelectedCharactersOnly) {
    BTextView view(BRect(0, 0, 100, 50), "text", BRect(0, 0, 100, 50), B_FOLLOW_ALL, B_WILL_DRAW);
    view.SetText("Hello World");
    view.SetStylable(true);
    // The end of a selection is exclusive: 6 to 11 is "World", offsets 6 to 10. The space at 5
    // must keep the plain font.
    view.Select(6, 11);
    BFont big(*be_plain_font);
    big.SetSize(30);
    big.SetFamilyAndStyle("Other", "Italic");
    // The mask picks what is taken from the font, so the family set above must not show up at
    // offset 10.
    view.SetFontAndColor(&big, B_FONT_SIZE); // the size only
    EXPECT_EQ(FontAt(view, 5), *be_plain_font);
    EXPECT_EQ(FontAt(view, 6).Size(), 30);
    font_family family;
    FontAt(view, 10).GetFamilyAndStyle(&family, nullptr);
    font_family plainFamily;
    be_plain_font->GetFamilyAndStyle(&plainFamily, nullptr);
    EXPECT_STREQ(family, plainFamily);

    // A colour goes to the selection too; a null colour leaves colours alone.
    rgb_color red = {255, 0, 0, 255};
    rgb_color before;
    FontAt(view, 0, &before);
    view.Select(0, 2);
    view.SetFontAndColor(be_bold_font, B_FONT_ALL, &red);
    rgb_color color;
    EXPECT_EQ(FontAt(view, 1, &color), *be_bold_font);
    EXPECT_EQ(color, red);
    FontAt(view, 2, &color);
    EXPECT_EQ(color, before);
    // Overlaps the red run at offset 1 only. That character takes the new font but keeps its red,
    // and offset 3 lies just past the selection.
    view.Select(1, 3);
    view.SetFontAndColor(&big, B_FONT_ALL, nullptr);
    FontAt(view, 1, &color);
    EXPECT_EQ(color, red);
    EXPECT_EQ(FontAt(view, 2), big);
    EXPECT_EQ(FontAt(view, 3), *be_plain_font);

    // Out-of-range selections are clamped.
    view.Select(-5, 400);
    int32 start, end;
    view.GetSelection(&start, &end);
    // -5 is raised to 0 and 400 lowered to 11, the length of "Hello World".
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 11);
}

TEST(TextView, NotStylableRestylesEverything) {
    BTextView view(BRect(0, 0, 100, 50), "text", BRect(0, 0, 100, 50), B_FOLLOW_ALL, B_WILL_DRAW);
    view.SetText("abc");
    // One selected character must make no difference here: SetStylable was not called, so the font
    // reaches offset 2 as well.
    view.Select(0, 1);
    view.SetFontAndColor(be_bold_font);
    EXPECT_EQ(FontAt(view, 0), *be_bold_font);
    EXPECT_EQ(FontAt(view, 2), *be_bold_font);
}

TEST(Font, SystemFontsDiffer) {
    BFont font;
    EXPECT_EQ(font, *be_plain_font);
    EXPECT_NE(*be_bold_font, *be_plain_font);
    font.SetSize(24);
    EXPECT_EQ(font.Size(), 24);
    static_assert(B_FONT_ALL == 255 && B_WIDTH_FROM_LABEL == 2 && B_INFO_ALERT == 1);
}

TEST(Alert, GoReturnsThePressedButtonToItsOwnCaller) {
    // -2 is no button index, so it shows that Go has not returned yet.
    std::atomic<int32> resultA{-2};
    std::atomic<int32> resultB{-2};
    std::thread a([&] { resultA = (new BAlert("", "A", "One", "Two", "Three"))->Go(); });
    std::thread b([&] { resultB = (new BAlert("", "B", "Yes", "No"))->Go(); });
    // Both alerts must be open before a press, or the test could not tell whose caller gets the
    // answer.
    ASSERT_TRUE(WaitUntil([] { return AlertWithText("A") && AlertWithText("B"); }));

    desktop::AlertInfo info;
    ASSERT_TRUE(desktop::GetAlert(AlertWithText("A"), &info));
    EXPECT_EQ(info.buttons, (std::vector<std::string>{"One", "Two", "Three"}));
    desktop::WindowInfo window;
    ASSERT_TRUE(desktop::GetWindow(AlertWithText("A"), &window));
    EXPECT_TRUE(window.flags & B_NOT_CLOSABLE);
    EXPECT_FALSE(desktop::ClickCloseBox(AlertWithText("A")));
    EXPECT_FALSE(desktop::PressAlertButton(AlertWithText("B"), 2)); // no third button

    ASSERT_TRUE(desktop::PressAlertButton(AlertWithText("A"), 1));
    a.join();
    EXPECT_EQ(resultA.load(), 1);
    // B's caller is still waiting: the press on A released A's thread alone.
    EXPECT_EQ(resultB.load(), -2);
    ASSERT_TRUE(desktop::PressAlertButton(AlertWithText("B"), 0));
    b.join();
    EXPECT_EQ(resultB.load(), 0);
    EXPECT_TRUE(WaitUntil([] { return platform_testing::LiveWindowThreads() == 0; }));
}

// The default button, as Enter and the window manager's close press it, is the last;
// an alert that has gone, or no window at all, has none.
TEST(Alert, TheDesktopPressesTheLastButtonAsTheDefault) {
    for (int32 buttons = 1; buttons <= 3; buttons++) {
        SCOPED_TRACE(buttons);
        std::atomic<int32> result{-2};
        // A null label leaves its button out, so round 1 has "One" alone and round 3 has all
        // three. The default's index is therefore buttons - 1.
        std::thread go([&] {
            result = (new BAlert("", "D", "One", buttons > 1 ? "Two" : nullptr,
                                 buttons > 2 ? "Three" : nullptr))
                         ->Go();
        });
        ASSERT_TRUE(WaitUntil([] { return AlertWithText("D") != 0; }));
        int32 alert = AlertWithText("D");
        ASSERT_TRUE(desktop::PressAlertDefaultButton(alert));
        go.join();
        EXPECT_EQ(result.load(), buttons - 1);
        // Every round uses the same text, so the old alert must be off the desktop before the next
        // round searches for "D". Its id must then be refused.
        EXPECT_TRUE(WaitUntil([] { return AlertWithText("D") == 0; }));
        EXPECT_FALSE(desktop::PressAlertDefaultButton(alert));
    }
    EXPECT_FALSE(desktop::PressAlertDefaultButton(0));
    EXPECT_TRUE(WaitUntil([] { return platform_testing::LiveWindowThreads() == 0; }));
}
