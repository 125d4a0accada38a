// The panel as a window manager sees it: one X window "Equalizer" with the content's
// size, where the panel window's frame puts it on the X screen, with the hints of a
// small floating window that is neither resized nor zoomed; its close acts as the
// platform's close box. And no display when one is asked for is a one-line error.

#include "HostHarness.h"
#include "X11Fixture.h"

#include <cmath>

namespace {

struct ScreenCase {
    int width, height;
    int dpi;              // Xft.dpi on the root window, 0: none
    std::string scale;    // --scale, empty: none
    double pixelsPerUnit; // what the case expects
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height << " dpi " << c.dpi << " scale " << c.scale;
}

class PanelWindow : public X11Test, public ::testing::WithParamInterface<ScreenCase> {};

// Where the frame's left-top corner lies in platform units (screen right / 2 - 137.5,
// screen bottom / 2 - 58 on a screen of width / scale by height / scale units), in
// pixels with halves rounded up.
int Pixel(double units, double scale) {
    return static_cast<int>(std::floor(units * scale + 0.5));
}

} // namespace

TEST_P(PanelWindow, AppearsCentredWithTheContentsSizeAndTheHintsOfAFloatingWindow) {
    const ScreenCase& c = GetParam();
    unsigned long w = 0;
    ASSERT_NO_FATAL_FAILURE(StartScaledPanel(c.width, c.height, c.dpi, c.scale, &w));

    double s = c.pixelsPerUnit;
    double right = c.width / s - 1, bottom = c.height / s - 1;
    Geometry g = GetGeometry(w);
    // A frame from 0 to 275 covers 276 pixel columns, from 0 to 116 117 rows.
    EXPECT_EQ(g.width, std::lround(276 * s));
    EXPECT_EQ(g.height, std::lround(117 * s));
    EXPECT_EQ(g.x, Pixel(right * 0.5 - 137.5, s));
    EXPECT_EQ(g.y, Pixel(bottom * 0.5 - 58, s));
    EXPECT_EQ(HostWindows().size(), 1u);

    EXPECT_EQ(Property(w, "_NET_WM_NAME"), "(UTF8_STRING) = \"Equalizer\"");
    EXPECT_EQ(Property(w, "WM_NAME"), "(STRING) = \"Equalizer\"");
    EXPECT_EQ(Property(w, "WM_CLASS"), "(STRING) = \"eqhost\", \"eqhost\"");
    EXPECT_EQ(Property(w, "_NET_WM_WINDOW_TYPE"), "(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY");
    EXPECT_EQ(Property(w, "WM_PROTOCOLS"), "(ATOM): protocols  WM_DELETE_WINDOW");
    std::string size = std::to_string(g.width) + " by " + std::to_string(g.height);
    std::string hints = Property(w, "WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("minimum size: " + size), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: " + size), std::string::npos) << hints;
    // Move, minimize and close; neither resize nor maximize. And the decorations
    // to match: border, title, menu and minimize, no resize handles, no maximize button.
    EXPECT_EQ(Property(w, "_MOTIF_WM_HINTS"), "(_MOTIF_WM_HINTS) = 0x3, 0x2c, 0x3a, 0x0, 0x0");
    // It stays above its owner: the client leader, which is the window group too.
    std::string owner = Property(w, "WM_TRANSIENT_FOR");
    ASSERT_NE(owner.find("window id # "), std::string::npos) << owner;
    std::string leader = owner.substr(owner.find("# ") + 2);
    EXPECT_NE(Property(w, "WM_HINTS").find("group leader: " + leader), std::string::npos);

    Close(w);
    EXPECT_EQ(WaitForExit(), 0) << HostErrors();
    EXPECT_TRUE(WaitUntilGone(w));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PanelWindow,
    ::testing::Values(ScreenCase{1024, 768, 0, "", 1}, ScreenCase{1600, 1200, 0, "", 1},
                      ScreenCase{1600, 1200, 96, "", 1}, ScreenCase{1600, 1200, 192, "", 2},
                      ScreenCase{1024, 768, 192, "1.5", 1.5}),
    [](const ::testing::TestParamInfo<ScreenCase>& param) {
        const ScreenCase& c = param.param;
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        if (c.dpi)
            name += "_dpi" + std::to_string(c.dpi);
        if (!c.scale.empty())
            name += "_scale" + std::to_string(std::lround(std::stod(c.scale) * 10));
        return name;
    });

TEST(PanelDisplay, X11AskedForWithoutADisplayIsAOneLineErrorAndWritesNothing) {
    TempDir dir;
    std::string settings = dir.File("settings");
    for (const std::string& display : {std::string(), std::string(":999")}) {
        for (const char* command : {"panel", "play"}) {
            std::vector<std::string> args = {command, "--ui", "x11", "--settings-dir", settings};
            if (std::string(command) == "play")
                args.insert(args.end(), {"--device", "null", dir.File("none.wav")});
            RunResult r = RunHost(args, {{"DISPLAY", display}});
            EXPECT_EQ(r.status, 1) << command << " DISPLAY=" << display << ": " << r.err;
            EXPECT_EQ(r.err.find("eqhost: "), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find("X display"), std::string::npos) << r.err;
            EXPECT_FALSE(FileExists(settings)) << "settings folder made";
        }
    }
}
