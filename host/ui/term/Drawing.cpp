/*
 * Turns a scene in window pixels into terminal cells, and a cell back into a window point for the
 * mouse. DrawScene picks one scale per axis from the terminal's size, then draws either the panel
 * or a message that the terminal is too small, with the footer below and the top alert last. The
 * Layout it returns holds the cells used, so it matches the screen only until the next draw or
 * resize. PointAtCell takes a slider from that layout together with its scene entry. Drawing goes
 * to curses' standard screen and shows once the caller refreshes.
 */
#include "Drawing.h"

#include <curses.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kMaxColumnsPerPixel = 0.3; // 275 pixels: 83 columns
constexpr double kMaxRowsPerPixel = 0.25;   // 116 pixels: 29 rows
constexpr int kMinSliderSpacing = 4;        // columns between bars: "-99" and "16k" fit
constexpr int kMinTrackRows = 5;

// Joins items with two spaces and never splits one; an item wider than width gets a line to
// itself. At width 20, "0: zero" and "a: About" share a line (7 + 2 + 8 = 17), and "q/Esc: close"
// starts the next. No items still give one empty line, which counts as a footer row.
std::vector<std::string> Wrap(const std::vector<std::string>& items, int width) {
    std::vector<std::string> lines(1);
    for (const std::string& item : items) {
        if (!lines.back().empty() &&
            static_cast<int>(lines.back().size() + 2 + item.size()) > width)
            lines.emplace_back();
        if (!lines.back().empty())
            lines.back() += "  ";
        lines.back() += item;
    }
    return lines;
}

// Words into lines of at most width columns, one space apart; a longer word is cut.
std::vector<std::string> WrapWords(const std::vector<std::string>& words, int width) {
    std::vector<std::string> lines(1);
    auto limit = static_cast<size_t>(width);
    for (const std::string& word : words) {
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > limit)
            lines.emplace_back();
        if (!lines.back().empty())
            lines.back() += " ";
        // A long word has already been moved to an empty line, so each piece can fill one. With
        // limit 5, "abcdefg" becomes "abcde" and "fg", and the next word may follow "fg". The
        // limit must be above 0 for the loop to advance.
        for (size_t at = 0; at < word.size(); at += limit) {
            if (at > 0)
                lines.emplace_back();
            lines.back() += word.substr(at, limit);
        }
    }
    return lines;
}

// Clips text to the screen, since curses would carry a string past the right edge on to the next
// row. Text starting at column -2 loses its first two characters and begins at 0.
void Put(int row, int column, const std::string& text, attr_t attributes = A_NORMAL) {
    if (row < 0 || row >= LINES || column >= COLS)
        return;
    std::string shown = text;
    if (column < 0) {
        shown.erase(0, std::min(shown.size(), static_cast<size_t>(-column)));
        column = 0;
    }
    shown.resize(std::min(shown.size(), static_cast<size_t>(COLS - column)));
    attron(attributes);
    mvaddstr(row, column, shown.c_str());
    attroff(attributes);
}

// An even length leans right: 4 characters start one column before the centre and end two after
// it.
void Centred(int row, int column, const std::string& text, attr_t attributes = A_NORMAL) {
    Put(row, column - static_cast<int>(text.size() - 1) / 2, text, attributes);
}

// The maximum is on the first row and the minimum on the last. For a range of -10 to 10 on 11
// rows, the value 4 is 6 * 10 / 20 = 3 rows down. The span of at least 1 avoids a division by zero
// when both limits are equal.
int ThumbRow(const SliderLayout& l, const desktop::SliderInfo& s) {
    int span = std::max(1, s.maximum - s.minimum);
    int value = std::clamp(s.value, s.minimum, s.maximum);
    return l.trackTop + static_cast<int>(std::lround(static_cast<double>(s.maximum - value) *
                                                     (l.trackRows - 1) / span));
}

void DrawSlider(const SliderLayout& l, const desktop::SliderInfo& s) {
    bool focus = s.focus;
    Centred(l.labelRow, l.column, s.label, focus ? A_REVERSE : A_NORMAL);
    mvvline(l.trackTop, l.column, ACS_VLINE, l.trackRows);
    // Fewer than two marks would make the divisor below zero or negative.
    if (s.hashMarkCount >= 2 && s.hashMarks != 0)
        for (int i = 0; i < s.hashMarkCount; i++) {
            // Adding half the divisor rounds to the nearest row: 5 marks on 11 rows land on rows
            // 0, 3, 5, 8 and 10 of the track.
            int row = l.trackTop +
                      (i * (l.trackRows - 1) + (s.hashMarkCount - 1) / 2) / (s.hashMarkCount - 1);
            if (s.hashMarks & 1)
                mvaddch(row, l.column - 1, '-');
            if (s.hashMarks & 2)
                mvaddch(row, l.column + 1, '-');
        }
    // Drawn after the bar and marks so that the thumb covers them on its row.
    int row = ThumbRow(l, s);
    attr_t thumb = focus ? A_REVERSE | A_BOLD : A_REVERSE;
    if (s.thumbStyle == 0) // block
        Put(row, l.column - 1, "[#]", thumb);
    else
        Put(row, l.column, ">", thumb);
    Centred(l.valueRow, l.column, std::to_string(s.value), focus ? A_BOLD : A_NORMAL);
}

} // namespace

void DrawBox(int top, int left, int height, int width) {
    mvhline(top, left + 1, ACS_HLINE, width - 2);
    mvhline(top + height - 1, left + 1, ACS_HLINE, width - 2);
    mvvline(top + 1, left, ACS_VLINE, height - 2);
    mvvline(top + 1, left + width - 1, ACS_VLINE, height - 2);
    mvaddch(top, left, ACS_ULCORNER);
    mvaddch(top, left + width - 1, ACS_URCORNER);
    mvaddch(top + height - 1, left, ACS_LLCORNER);
    mvaddch(top + height - 1, left + width - 1, ACS_LRCORNER);
}

BPoint PointAtCell(const SliderLayout& l, const SliderScene& s, int row) {
    const BRect& bar = s.info.barFrame;
    float x = (bar.left + bar.right) / 2;
    if (row <= l.labelRow || row >= l.valueRow)
        return BPoint(x, s.frame.top + 1);
    int offset = std::clamp(row - l.trackTop, 0, std::max(0, l.trackRows - 1));
    // The inverse of ThumbRow's scaling: row 3 of an 11-row track is 0.3 of the way down, so a bar
    // from 20 to 100 gives y = 44. A track of one row stands for the bar's top.
    float fraction =
        l.trackRows > 1 ? static_cast<float>(offset) / static_cast<float>(l.trackRows - 1) : 0;
    return BPoint(x, bar.top + fraction * (bar.bottom - bar.top));
}

Layout DrawScene(const Scene& scene, const Footer& footer) {
    erase();
    Layout layout;
    // Wrapped before the scale is chosen, because its line count is taken from the rows left for
    // the panel.
    std::vector<std::string> help = Wrap(footer.help, std::max(1, COLS));
    int footerRows = static_cast<int>(footer.status.size() + help.size());

    // At least 1, as both sizes are divisors below.
    double width = std::max(1.0f, scene.panel.frame.Width());
    double height = std::max(1.0f, scene.panel.frame.Height());
    double minSpacing = width, minTrack = height;
    for (size_t i = 0; i < scene.sliders.size(); i++) {
        const BRect& f = scene.sliders[i].frame;
        minTrack = std::min<double>(minTrack, f.Height());
        // Distance between the centres of neighbours: frames 0 to 40 and 50 to 90 give (140 - 40)
        // / 2 = 50.
        if (i > 0)
            minSpacing = std::min<double>(minSpacing, std::fabs(f.left + f.right -
                                                                scene.sliders[i - 1].frame.left -
                                                                scene.sliders[i - 1].frame.right) /
                                                          2);
    }
    minSpacing = std::max(1.0, minSpacing);
    minTrack = std::max(1.0, minTrack);
    // The 2 columns are the borders. A panel 275 wide gets 78 / 275 = 0.28 in 80 columns, but the
    // cap of 0.3 in 120.
    double sx = std::min(kMaxColumnsPerPixel, (COLS - 2) / width);
    // With too few rows this is zero or negative, and the test for fits then fails.
    double sy = std::min(kMaxRowsPerPixel, (LINES - 2 - footerRows) / height);
    // Two rows go to the label and the value, at least kMinTrackRows to the bar.
    layout.fits = scene.hasPanel && minSpacing * sx >= kMinSliderSpacing &&
                  minTrack * sy >= kMinTrackRows + 3;

    // Counts the rows used from the top, by the box or by the message, so that the footer starts
    // right below.
    int boxHeight = 0;
    if (layout.fits) {
        int boxWidth = static_cast<int>(std::lround(width * sx)) + 2;
        boxHeight = static_cast<int>(std::lround(height * sy)) + 2;
        int left = std::max(0, (COLS - boxWidth) / 2), top = 0;
        DrawBox(top, left, boxHeight, boxWidth);
        layout.closeRow = top;
        layout.closeFirst = left + 2;
        layout.closeLast = left + 4;
        Put(top, left + 2, "[x]");
        Put(top, left + 6, " " + scene.panel.title + " ", A_BOLD);
        auto col = [&](double x) { return left + 1 + static_cast<int>(std::floor(x * sx)); };
        auto row = [&](double y) { return top + 1 + static_cast<int>(std::floor(y * sy)); };
        // Used for the outer sides of the first and last slider, which have no neighbour to share
        // columns with.
        int halfSpacing = static_cast<int>(minSpacing * sx) / 2;
        for (const SliderScene& s : scene.sliders) {
            SliderLayout l;
            l.column = col((s.frame.left + s.frame.right) / 2);
            l.firstColumn = l.column - halfSpacing;
            l.lastColumn = l.column + halfSpacing;
            l.labelRow = row(s.frame.top);
            // The frame's bottom can land on the border: a height of 116 at 0.25 makes a box of 31
            // rows, where y = 116 maps to row 30. The last row inside is 29.
            l.valueRow = std::min(row(s.frame.bottom), top + boxHeight - 2);
            l.trackTop = l.labelRow + 1;
            l.trackRows = l.valueRow - l.trackTop;
            DrawSlider(l, s.info);
            layout.sliders.push_back(l);
        }
        // Neighbours share the columns between their bars, half each.
        for (size_t i = 1; i < layout.sliders.size(); i++) {
            SliderLayout& a = layout.sliders[i - 1];
            SliderLayout& b = layout.sliders[i];
            // Bars at 20 and 27 split at 23: the left one takes columns up to 23 and the right one
            // starts at 24, with no gap or overlap.
            if (a.column < b.column) {
                a.lastColumn = (a.column + b.column) / 2;
                b.firstColumn = a.lastColumn + 1;
            }
        }
    } else if (scene.hasPanel) {
        // Solves the test for fits for the terminal's size: a width of 275 with bars 25 apart
        // needs 275 * 4 / 25 + 2 = 46 columns.
        int needColumns = static_cast<int>(std::ceil(width * kMinSliderSpacing / minSpacing)) + 2;
        int needRows =
            static_cast<int>(std::ceil(height * (kMinTrackRows + 3) / minTrack)) + 2 + footerRows;
        // The whole message, word-wrapped; the panel takes no keys but q and Esc meanwhile.
        std::vector<std::string> words;
        std::string message = "The terminal is too small for the panel \"" + scene.panel.title +
                              "\": make it at least " + std::to_string(needColumns) + " x " +
                              std::to_string(needRows) + " (it is " + std::to_string(COLS) + " x " +
                              std::to_string(LINES) + "). q or Esc closes it.";
        for (size_t at = 0; at < message.size();) {
            size_t end = message.find(' ', at);
            // For the last word end is npos, and substr stops at the end of the message.
            words.push_back(message.substr(at, end - at));
            at = end == std::string::npos ? message.size() : end + 1;
        }
        for (const std::string& text : WrapWords(words, std::max(1, COLS)))
            Put(boxHeight++, 0, text);
        help.clear();
    }

    int line = boxHeight;
    for (const std::string& text : footer.status)
        Put(line++, 0, text);
    for (const std::string& text : help)
        Put(line++, 0, text, A_DIM);
    // Last, so that it covers the panel or the message; only the newest alert is drawn and gets
    // button positions.
    if (!scene.alerts.empty())
        DrawAlert(scene.alerts.back(), layout);
    return layout;
}
