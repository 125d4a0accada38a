// What a person sees of the panel and the About alert, read from the desktop's
// snapshots: where each thumb stands against the slider's own hash marks, and how the
// alert's title line compares with the rest of its text.

#include "KitWindow.h"
#include "PanelFixture.h"

#include "PPView.h"
#include "Preferences.h"

#include <thread>

namespace {

int Grey(rgb_color c) {
    return (c.red + c.green + c.blue) / 3;
}

// The longest run of dark pixels (grey < 100) in the row from x0 to x1; its first
// column goes to start.
int DarkRun(const desktop::Pixels& p, int32 y, int32 x0, int32 x1, int32* start = nullptr) {
    int best = 0, run = 0;
    for (int32 x = x0; x <= x1; x++) {
        run = Grey(PixelAt(p, x, y)) < 100 ? run + 1 : 0;
        if (run > best) {
            best = run;
            if (start)
                *start = x - run + 1;
        }
    }
    return best;
}

struct SliderPixels {
    bool found = false;
    float thumbCentre = 0;    // row
    std::vector<int32> marks; // rows of the hash marks left of the thumb, top first
};

// The thumb is the one thing in a slider drawn with a long dark edge across (its
// outline's top and bottom rows); the hash marks lie left of it.
SliderPixels ReadSlider(const desktop::Pixels& p, BRect frame, double scale) {
    SliderPixels out;
    auto x0 = static_cast<int32>(frame.left * scale), x1 = static_cast<int32>(frame.right * scale);
    int32 first = -1, last = -1, left = 0;
    for (int32 y = 0; y < p.height; y++) {
        int32 start = 0;
        if (DarkRun(p, y, x0, x1, &start) >= static_cast<int>(14 * scale)) {
            if (first < 0) {
                first = y;
                left = start;
            }
            last = y;
        }
    }
    if (first < 0)
        return out;
    out.found = true;
    out.thumbCentre = static_cast<float>(first + last) / 2;
    int32 column = left - static_cast<int32>(3 * scale);
    for (int32 y = 0; y < p.height; y++) {
        bool mark = Grey(PixelAt(p, column, y)) < 180;
        bool above = y > 0 && Grey(PixelAt(p, column, y - 1)) < 180;
        if (mark && !above)
            out.marks.push_back(y);
    }
    return out;
}

} // namespace

TEST_F(Panel, EachThumbStandsWhereItsGainPutsIt) {
    const int32 gains[kBandCount] = {0, -99, 99, 50, -50, 1, -1, 98, -98, 33};
    for (int i = 0; i < kBandCount; i++)
        ThePrefs.SetGain(static_cast<unsigned char>(i), static_cast<signed char>(gains[i]));
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        desktop::SetScale(scale);
        ASSERT_TRUE(plugin->Prefs(false));
        int32 window = PanelWindow();
        ASSERT_TRUE(desktop::Sync(window) && desktop::Sync(window));
        desktop::Pixels pixels;
        ASSERT_TRUE(desktop::Snapshot(window, &pixels));
        EXPECT_EQ(pixels.width, static_cast<int32>(276 * scale));
        EXPECT_EQ(pixels.height, static_cast<int32>(117 * scale));
        auto sliders = desktop::Sliders(window);
        ASSERT_EQ(sliders.size(), 10u);
        for (int i = 0; i < kBandCount; i++) {
            SCOPED_TRACE(eqs[i]);
            SliderPixels s = ReadSlider(pixels, sliders[static_cast<size_t>(i)].frame, scale);
            ASSERT_TRUE(s.found);
            // Three marks: the maximum's place, the middle, the minimum's place.
            ASSERT_EQ(s.marks.size(), 3u);
            float top = static_cast<float>(s.marks[0]), bottom = static_cast<float>(s.marks[2]);
            EXPECT_NEAR(static_cast<float>(s.marks[1]), (top + bottom) / 2, 1.0);
            float expected = top + static_cast<float>(99 - gains[i]) / 198 * (bottom - top);
            // At scale 2 a row of marks and outline is two device rows.
            float slack = scale > 1 ? 1.5f : 1.0f;
            EXPECT_NEAR(s.thumbCentre - (scale > 1 ? 0.5f : 0.0f), expected, slack);
        }
        CloseAndWait(window);
    }
    desktop::SetScale(1);
}

namespace {

// The bands of consecutive rows with ink (dark pixels) right of the icon, top first:
// first row, last row, and the longest dark run across of each.
struct InkLine {
    int32 top, bottom;
    int run;
};

std::vector<InkLine> InkLines(const desktop::Pixels& p, int32 x0) {
    std::vector<InkLine> lines;
    bool inLine = false;
    for (int32 y = 0; y < p.height; y++) {
        int run = DarkRun(p, y, x0, p.width - 1);
        bool ink = false;
        for (int32 x = x0; x < p.width && !ink; x++)
            ink = Grey(PixelAt(p, x, y)) < 100;
        if (ink && !inLine)
            lines.push_back({y, y, run});
        if (ink) {
            lines.back().bottom = y;
            lines.back().run = std::max(lines.back().run, run);
        }
        inLine = ink;
    }
    return lines;
}

} // namespace

TEST_F(Panel, TheAboutTitleIsDrawnLargerAndBolderThanTheRest) {
    std::thread host([&] { plugin->About(false); });
    ASSERT_TRUE(WaitUntil([] { return desktop::Alerts().size() == 1; }));
    int32 alert = desktop::Alerts().front();
    ASSERT_TRUE(desktop::Sync(alert) && desktop::Sync(alert));
    desktop::Pixels pixels;
    ASSERT_TRUE(desktop::Snapshot(alert, &pixels));
    // The text starts right of the icon area; read only the text's columns.
    std::vector<InkLine> lines = InkLines(pixels, 55);
    ASSERT_GE(lines.size(), 4u); // title, version, author, e-mail (and the button)
    const InkLine& title = lines[0];
    const InkLine& version = lines[1];
    int titleHeight = title.bottom - title.top + 1;
    int versionHeight = version.bottom - version.top + 1;
    // 24 pixels against the plain font's 10: more than twice as tall, with stems
    // (runs of dark pixels across) at least twice as wide.
    EXPECT_GE(titleHeight, 2 * versionHeight) << titleHeight << " vs " << versionHeight;
    EXPECT_GE(title.run, 2 * version.run) << title.run << " vs " << version.run;
    ASSERT_TRUE(desktop::PressAlertButton(alert, 0));
    host.join();
}
