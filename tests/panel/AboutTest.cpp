// The About alert: its text, its one bold 24-point run, and a caller that stays
// blocked until the alert's button is pressed.

#include "PanelFixture.h"

#include <Alert.h>
#include <Font.h>

#include <atomic>
#include <thread>

namespace {

// Compared verbatim with the alert's text, so line breaks count, including the two at the end. The
// run checks take their offsets from it as well.
const std::string kText = "Graphical Equalizer\nVersion 0.2a\n\nMade by Marovin\n"
                          "E-mail: marovin@example.org\n\n";

// The null style argument asks for the family alone. The name is copied into the returned string
// before the local buffer goes out of scope.
std::string Family(const BFont* font) {
    font_family family;
    font->GetFamilyAndStyle(&family, nullptr);
    return family;
}

std::string Style(const BFont* font) {
    font_style style;
    font->GetFamilyAndStyle(nullptr, &style);
    return style;
}

} // namespace

TEST_F(Panel, AboutQueryShowsNothing) {
    EXPECT_TRUE(plugin->About(true));
    EXPECT_TRUE(desktop::Alerts().empty());
    EXPECT_TRUE(desktop::Windows().empty());
    EXPECT_EQ(platform_testing::PeakWindowCount(), 0); // no alert was even built
}

// About(false) holds its caller, so it runs on a thread of its own while the test thread finds the
// alert and presses its button.
TEST_F(Panel, AboutShowsTheAlertAndBlocksUntilBahIsPressed) {
    std::atomic<bool> returned{false};
    std::atomic<bool> result{false};
    std::thread host([&] {
        // The result is stored before the flag, so once returned reads true, result already holds
        // what About gave back.
        result = plugin->About(false);
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([] { return desktop::Alerts().size() == 1; }));
    int32 id = desktop::Alerts().front();

    desktop::AlertInfo alert;
    ASSERT_TRUE(desktop::GetAlert(id, &alert));
    EXPECT_EQ(alert.text, kText);
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"Bah!"});
    EXPECT_EQ(alert.type, B_INFO_ALERT);
    EXPECT_EQ(alert.buttonWidth, B_WIDTH_FROM_LABEL);
    desktop::WindowInfo window;
    ASSERT_TRUE(desktop::GetWindow(id, &window));
    EXPECT_EQ(window.title, "");

    // Exactly "Graphical Equalizer" in the bold system font at 24 points, colour
    // unchanged; the rest in the alert's ordinary font.
    ASSERT_EQ(alert.runs.size(), 2u);
    const desktop::TextRunInfo& title = alert.runs[0];
    const desktop::TextRunInfo& rest = alert.runs[1];
    EXPECT_EQ(title.offset, 0);
    EXPECT_EQ(title.length, 19);
    // Ties the number 19 to the words: 9 letters, a space and 9 letters. The line break at offset
    // 19 therefore belongs to the second run.
    EXPECT_EQ(kText.substr(0, 19), "Graphical Equalizer");
    EXPECT_EQ(title.family, Family(be_bold_font));
    EXPECT_EQ(title.style, Style(be_bold_font));
    EXPECT_EQ(title.face, be_bold_font->Face());
    EXPECT_EQ(title.size, 24.0f);
    EXPECT_EQ(title.color, rest.color);
    EXPECT_EQ(rest.offset, 19);
    // The two runs cover the text without a gap or overlap: of its 79 characters, 19 are in the
    // title and 60 in the rest.
    EXPECT_EQ(rest.length, static_cast<int32>(kText.size()) - 19);
    EXPECT_EQ(rest.family, Family(be_plain_font));
    EXPECT_EQ(rest.style, Style(be_plain_font));
    EXPECT_EQ(rest.size, be_plain_font->Size());
    EXPECT_EQ(alert.selectionStart, 0); // the selection is left as it was
    EXPECT_EQ(alert.selectionEnd, 19);

    // That a call has not returned cannot be polled for, so a premature return gets 50 ms to show
    // itself before the flag is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    ASSERT_TRUE(desktop::PressAlertButton(id, 0));
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }));
    host.join();
    EXPECT_TRUE(result.load());
    // Polled, since the alert may still be listed for a moment after About has returned.
    EXPECT_TRUE(WaitUntil([] { return desktop::Alerts().empty(); }));
}

// Which thread owns which alert is not known here, so the test counts returns instead of naming
// the thread that came back.
TEST_F(Panel, TwoAboutAlertsFromTwoThreadsReturnOnTheirOwnDismissal) {
    std::atomic<int> returned{0};
    auto about = [&] {
        EXPECT_TRUE(plugin->About(false));
        returned++;
    };
    std::thread first(about);
    std::thread second(about);
    ASSERT_TRUE(WaitUntil([] { return desktop::Alerts().size() == 2; }));
    auto alerts = desktop::Alerts();

    // The later entry in the list goes first, so the alerts are not simply dismissed in listed
    // order.
    ASSERT_TRUE(desktop::PressAlertButton(alerts[1], 0));
    ASSERT_TRUE(WaitUntil([&] { return returned.load() == 1; }));
    // Time for the other call to return wrongly on this dismissal, which would raise the count to
    // 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(returned.load(), 1);
    EXPECT_EQ(desktop::Alerts(), std::vector<int32>{alerts[0]});

    ASSERT_TRUE(desktop::PressAlertButton(alerts[0], 0));
    first.join();
    second.join();
    EXPECT_EQ(returned.load(), 2);
}
