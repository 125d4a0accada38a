// What a person sees of the panel and its About alert, read from screenshots: each
// thumb where its gain puts it, 0 in the middle of the bar, -99 at the bottom and 99 at
// the top; the alert's first line larger and bolder than the rest, its button and
// Enter closing it.

#include "X11Fixture.h"

#include <cstdio>
#include <thread>

namespace {

int BarColumn(int band) {
    return 20 + 25 * band; // the middle of the band's frame, 5 + 25 i to 35 + 25 i
}

} // namespace

TEST_F(X11Test, EachThumbSitsWhereItsGainPutsIt) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const BandGains gains = {0, -99, 99, 50, -50, 0, 25, -25, 99, -99};
    WriteGains(gains);
    StartHost({"panel"});
    unsigned long w = WaitForWindow("Equalizer");
    ASSERT_NE(w, 0u) << HostErrors();
    Image image = Screenshot(w);
    ASSERT_EQ(image.width, 276);
    ASSERT_EQ(image.height, 117);
    std::vector<SliderSeen> seen(10);
    for (size_t band = 0; band < 10; band++) {
        ASSERT_TRUE(SeeSlider(image, BarColumn(static_cast<int>(band)), &seen[band]))
            << "band " << band;
        const SliderSeen& s = seen[band];
        SCOPED_TRACE("band " + std::to_string(band) + ": bar " + std::to_string(s.barTop) + ".." +
                     std::to_string(s.barBottom) + ", thumb " + std::to_string(s.thumbTop) + ".." +
                     std::to_string(s.thumbBottom));
        EXPECT_NEAR(s.Value(-99, 99), gains[band], 3);
    }
    // The same gain, the same place; the ends and the middle of one bar.
    EXPECT_EQ(seen[0].ThumbCentre(), seen[5].ThumbCentre());
    EXPECT_EQ(seen[2].ThumbCentre(), seen[8].ThumbCentre());
    EXPECT_EQ(seen[1].ThumbCentre(), seen[9].ThumbCentre());
    EXPECT_NEAR(seen[0].ThumbCentre(), (seen[0].barTop + seen[0].barBottom) / 2.0, 1);
    EXPECT_LT(seen[2].ThumbCentre(), seen[3].ThumbCentre());
    EXPECT_LT(seen[4].ThumbCentre(), seen[1].ThumbCentre());
    if (HasFailure())
        SavePng(image, File("panel.png"));
    Keys(w, {"q"});
    EXPECT_EQ(WaitForExit(), 0) << HostErrors();
}

TEST_F(X11Test, TheAboutAlertShowsItsTitleLargeAndBoldAndItsButtonAndEnterCloseIt) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    StartHost({"panel"});
    unsigned long panel = WaitForWindow("Equalizer");
    ASSERT_NE(panel, 0u) << HostErrors();
    auto WaitForAlert = [&] {
        for (int i = 0; i < 500; i++) {
            for (unsigned long w : HostWindows())
                if (w != panel)
                    return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0ul;
    };

    for (const char* how : {"Enter", "button"}) {
        SCOPED_TRACE(how);
        Keys(panel, {"a"});
        unsigned long alert = WaitForAlert();
        ASSERT_NE(alert, 0u);
        EXPECT_EQ(Property(alert, "_NET_WM_WINDOW_TYPE"), "(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG");
        char owner[32];
        std::snprintf(owner, sizeof owner, "window id # 0x%lx", panel);
        EXPECT_EQ(Property(alert, "WM_TRANSIENT_FOR"), std::string("(WINDOW): ") + owner);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Image image = Screenshot(alert);
        // The text, right of the icon area: "Graphical Equalizer" (on one line or two),
        // "Version 0.2a", the author, the address, then the button (its frame and label).
        std::vector<InkLine> lines = InkLines(image, image.width / 5, image.width - 1);
        ASSERT_GE(lines.size(), 5u);
        const InkLine& title = lines[0];
        std::vector<InkLine> rest;
        for (const InkLine& line : lines)
            if (line.Height() < 0.75 * title.Height())
                rest.push_back(line);
        // Version, author and address.
        EXPECT_GE(rest.size(), 3u);
        for (const InkLine& line : rest) {
            EXPECT_GE(title.Height(), 1.6 * line.Height())
                << "line at " << line.top << ": " << title.Height() << " against " << line.Height();
            EXPECT_GE(title.strokeWidth, 1.6 * line.strokeWidth)
                << "line at " << line.top << ": " << title.strokeWidth << " against "
                << line.strokeWidth;
        }
        if (HasFailure())
            SavePng(image, File("about.png"));

        if (std::string(how) == "Enter") {
            Keys(alert, {"Return"});
        } else {
            // The button is the last line, bottom right.
            const InkLine& label = lines.back();
            Geometry g = GetGeometry(alert);
            int x = g.x + (label.left + label.right) / 2, y = g.y + (label.top + label.bottom) / 2;
            ASSERT_EQ(Tool("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                           " click 1")
                          .status,
                      0);
        }
        EXPECT_TRUE(WaitUntilGone(alert));
        EXPECT_EQ(HostWindows(), std::vector<unsigned long>{panel});
    }
    Keys(panel, {"q"});
    EXPECT_EQ(WaitForExit(), 0) << HostErrors();
}
