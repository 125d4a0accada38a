// The alert on top, drawn as a box in the middle of the terminal over everything else.

#include "Drawing.h"

#include <Alert.h>
#include <Font.h>

#include <curses.h>

#include <algorithm>
#include <string>

namespace {

// In cells, with both brackets counted, so at least 8 are left between them.
constexpr int kUsualButtonWidth = 10;

const char* Icon(int32 type) {
    switch (type) {
    case B_INFO_ALERT:
        return "(i)";
    case B_IDEA_ALERT:
        return "(*)";
    case B_WARNING_ALERT:
        return "(!)";
    case B_STOP_ALERT:
        return "(X)";
    default:
        return "";
    }
}

// The first run that covers the offset decides, by its face bit or by "Bold" in its style name. A
// run's end is exclusive, and text outside the runs is plain.
bool BoldAt(const desktop::AlertInfo& alert, int32 offset) {
    for (const desktop::TextRunInfo& run : alert.runs)
        if (offset >= run.offset && offset < run.offset + run.length)
            return (run.face & B_BOLD_FACE) || run.style.find("Bold") != std::string::npos;
    return false;
}

struct Line {
    int32 offset; // of the first character in the text
    std::string text;
};

// The text's lines, wrapped to width, without the empty lines at its end.
std::vector<Line> Lines(const std::string& text, int width) {
    // Cuts fall at exactly width bytes, not between words, and width must be above 0 or the inner
    // loop would not advance. With width 8, "abcdefghij\nk" gives "abcdefgh" at 0, "ij" at 8 and
    // "k" at 11; the offsets count the newline, so BoldAt can match them to runs.
    std::vector<Line> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // The test for at == 0 lets an empty line through once, which keeps blank lines inside the
        // text.
        for (size_t at = 0; at == 0 || at < line.size(); at += static_cast<size_t>(width))
            lines.push_back(
                {static_cast<int32>(start + at), line.substr(at, static_cast<size_t>(width))});
        start = end + 1;
    }
    while (!lines.empty() && lines.back().text.empty())
        lines.pop_back();
    return lines;
}

// Pads the label with a space each side, or further as the alert's button width asks. "OK" at the
// usual width has 8 cells inside and 6 to pad: 3 go on each side. An odd space goes to the right.
std::string ButtonText(const desktop::AlertInfo& alert, size_t i) {
    size_t widest = 0;
    for (const std::string& label : alert.buttons)
        widest = std::max(widest, label.size());
    size_t inner = alert.buttons[i].size() + 2;
    if (alert.buttonWidth == B_WIDTH_FROM_WIDEST)
        inner = widest + 2;
    else if (alert.buttonWidth == B_WIDTH_AS_USUAL)
        inner = std::max<size_t>(inner, kUsualButtonWidth - 2);
    std::string label = alert.buttons[i];
    size_t pad = inner - label.size();
    return "[" + std::string(pad / 2, ' ') + label + std::string(pad - pad / 2, ' ') + "]";
}

} // namespace

void DrawAlert(const desktop::AlertInfo& alert, Layout& layout) {
    std::string icon = Icon(alert.type);
    int iconWidth = icon.empty() ? 0 : static_cast<int>(icon.size()) + 2;
    int buttonsWidth = 0;
    for (size_t i = 0; i < alert.buttons.size(); i++)
        buttonsWidth += static_cast<int>(ButtonText(alert, i).size()) + 1;
    // The 4 columns are a border and a blank on each side; the floor of 8 keeps the width given to
    // Lines positive.
    int maxText = std::max(8, COLS - 4 - iconWidth);
    std::vector<Line> lines = Lines(alert.text, maxText);
    int textWidth = 0;
    for (const Line& line : lines)
        textWidth = std::max(textWidth, static_cast<int>(line.text.size()));
    int width = std::min(COLS, std::max(textWidth + iconWidth, buttonsWidth) + 4);
    // Besides the text there are two borders, a blank row above and below the text, and the button
    // row: 5 in all.
    int height = std::min(LINES, static_cast<int>(lines.size()) + 5);
    int top = std::max(0, (LINES - height) / 2), left = std::max(0, (COLS - width) / 2);

    // DrawBox draws only the outline, so the panel underneath has to be blanked first.
    for (int row = top; row < top + height; row++)
        mvhline(row, left, ' ', width);
    DrawBox(top, left, height, width);
    if (!icon.empty())
        mvaddstr(top + 2, left + 2, icon.c_str());

    int textLeft = left + 2 + iconWidth;
    // When the terminal cuts the height, text stops short of the button row instead of running
    // over it.
    for (size_t i = 0; i < lines.size() && top + 2 + static_cast<int>(i) < top + height - 2; i++) {
        int row = top + 2 + static_cast<int>(i);
        for (size_t c = 0; c < lines[i].text.size() && textLeft + static_cast<int>(c) < COLS; c++) {
            bool bold = BoldAt(alert, lines[i].offset + static_cast<int32>(c));
            if (bold)
                attron(A_BOLD);
            // Without the cast a byte above 127 could be negative and spill into the attribute
            // bits of curses' character type.
            mvaddch(row, textLeft + static_cast<int>(c),
                    static_cast<unsigned char>(lines[i].text[c]));
            if (bold)
                attroff(A_BOLD);
        }
    }

    // buttonsWidth counts a gap after the last button too, hence the + 1. With left 20, width 40
    // and one button of 10, the button covers columns 48 to 57 and the border is at 59.
    int column = left + width - 2 - buttonsWidth + 1;
    int row = top + height - 2;
    for (size_t i = 0; i < alert.buttons.size(); i++) {
        std::string text = ButtonText(alert, i);
        bool isDefault = i + 1 == alert.buttons.size();
        if (isDefault)
            attron(A_REVERSE);
        mvaddstr(row, column, text.c_str());
        if (isDefault)
            attroff(A_REVERSE);
        // Pushed in the order of alert.buttons, because the mouse code passes the index on as the
        // button to press. The last column is inclusive.
        layout.alertButtons.push_back({row, column, column + static_cast<int>(text.size()) - 1});
        column += static_cast<int>(text.size()) + 1;
    }
}
