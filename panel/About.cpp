// The About alert: the equalizer's title in the bold system font at 24 points, its
// version and author, and one button.

#include "About.h"

#include <Alert.h>
#include <Font.h>
#include <TextView.h>

namespace {

const char* kAboutText = "Graphical Equalizer\n"
                         "Version 0.2a\n"
                         "\n"
                         "Made by Marovin\n"
                         "E-mail: marovin@example.org\n"
                         "\n";

// The title line, "Graphical Equalizer", without its newline.
constexpr int32 kTitleLength = 19;

} // namespace

void ShowAboutAlert() {
    BAlert* alert =
        new BAlert("", kAboutText, "Bah!", nullptr, nullptr, B_WIDTH_FROM_LABEL, B_INFO_ALERT);
    if (BTextView* text = alert->TextView()) {
        text->SetStylable(true);
        text->Select(0, kTitleLength);
        text->SetFontAndColor(be_bold_font, B_FONT_ALL, nullptr);
        BFont font;
        text->GetFontAndColor(2, &font, nullptr);
        font.SetSize(24);
        text->SetFontAndColor(&font, B_FONT_ALL, nullptr);
    }
    // Blocks until the button is pressed; the alert deletes itself.
    alert->Go();
}
