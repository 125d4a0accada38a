// Every window on screen at any scale: Xft.dpi is held to the range --scale takes, and
// a scale at which the panel and its About alert would not fit the screen is lowered
// until they do (a --scale given so says in one line), so the panel, the alert and
// its button are all inside the screen.

#include "X11Fixture.h"

#include <cmath>
#include <thread>

namespace {

struct FitCase {
    std::string name;
    int width, height;
    int dpi;           // Xft.dpi on the root window, 0: none
    std::string scale; // --scale, empty: none
    double used;       // the scale the panel is shown at
    bool note;         // a line says the scale was lowered
};

void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.name;
}

class ScreenFit : public X11Test, public ::testing::WithParamInterface<FitCase> {};

bool Inside(const Geometry& g, int width, int height) {
    return g.x >= 0 && g.y >= 0 && g.x + g.width <= width && g.y + g.height <= height;
}

} // namespace

TEST_P(ScreenFit, ThePanelAndItsAlertAreInsideTheScreen) {
    const FitCase& c = GetParam();
    unsigned long w = 0;
    ASSERT_NO_FATAL_FAILURE(StartScaledPanel(c.width, c.height, c.dpi, c.scale, &w));
    Geometry panel = GetGeometry(w);
    EXPECT_EQ(panel.width, std::lround(276 * c.used));
    EXPECT_EQ(panel.height, std::lround(117 * c.used));
    EXPECT_TRUE(Inside(panel, c.width, c.height))
        << panel.x << "," << panel.y << " " << panel.width << "x" << panel.height;

    Keys(w, {"a"});
    unsigned long alert = WaitForAlert(w);
    ASSERT_NE(alert, 0u) << "no About alert";
    Geometry a = GetGeometry(alert);
    EXPECT_TRUE(Inside(a, c.width, c.height))
        << a.x << "," << a.y << " " << a.width << "x" << a.height;
    // The button, the alert's lower right, is drawn there: its dark frame shows in
    // the bottom quarter of the alert's right half.
    Image shot = Screenshot(alert);
    bool frame = false;
    for (int y = shot.height * 3 / 4; y < shot.height && !frame; y++)
        for (int x = shot.width / 2; x < shot.width && !frame; x++)
            frame = shot.At(x, y).Luma() < 110;
    EXPECT_TRUE(frame) << "no button seen in the alert";

    Keys(alert, {"Return"});
    Keys(w, {"q"});
    EXPECT_EQ(WaitForExit(), 0) << HostErrors();
    EXPECT_EQ(HostErrors().find("would not fit") != std::string::npos, c.note) << HostErrors();
}

// 800 x 600 holds a screen of 360 x 270 units up to 2.22 pixels a unit, 1024 x 768 up
// to 2.84.
INSTANTIATE_TEST_SUITE_P(
    Scales, ScreenFit,
    ::testing::Values(FitCase{"Scale3On800x600", 800, 600, 0, "3", 2.22, true},
                      FitCase{"Dpi10IsHalfAPixel", 1024, 768, 10, "", 0.5, false},
                      FitCase{"Dpi1000On1024x768", 1024, 768, 1000, "", 2.84, false},
                      FitCase{"Scale2On800x600Fits", 800, 600, 0, "2", 2, false}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return param.param.name; });
