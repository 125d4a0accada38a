// What the kit's drawing operations put on the screen: the desktop's snapshot of a
// small window, pixel by pixel.

#include "KitWindow.h"
#include "WaitUntil.h"

#include <Font.h>
#include <InterfaceDefs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// Opens small windows whose view draws through a callback, takes the desktop's snapshot and
// compares its pixels with what the coordinates promise. Rectangles include both their edges, so a
// frame of 19 x 9 is 20 x 10 pixels; most expected numbers follow from that. The callbacks run for
// a window that works in its own thread, so whatever they capture must outlive the window. The
// scale and the change listener belong to the whole desktop, and tests that set them put them back
// at the end.
const rgb_color kWhite = make_color(255, 255, 255);

// Grey levels within a few steps (antialiased edges are not sampled quite alike).
bool Near(rgb_color a, rgb_color b) {
    // The channels are widened to int before the subtraction, so a negative difference does not
    // wrap. Alpha is left out.
    return std::abs(a.red - b.red) <= 8 && std::abs(a.green - b.green) <= 8 &&
           std::abs(a.blue - b.blue) <= 8;
}

struct DrawCase {
    const char* what;
    BRect viewFrame; // in the 20 x 10 window
    rgb_color colour;
    // Draws in the view's own coordinates, while covered below is asked in the window's. A case
    // whose view starts at 10, 2 has to add that offset itself.
    std::function<void(BView&)> draw;
    std::function<bool(int32 x, int32 y)> covered; // window pixels
};

// A window of 20 x 10 pixels (frame 19 x 9) with one white view that draws the case.
const BRect kSmallWindow(100, 100, 119, 109);

} // namespace

TEST(Drawing, EachOperationCoversExactlyThePixelsItsCoordinatesName) {
    const BRect whole(0, 0, 19, 9);
    const std::vector<DrawCase> cases = {
        {"FillRect covers right - left + 1 columns and bottom - top + 1 rows", whole,
         make_color(255, 0, 0), [](BView& v) { v.FillRect(BRect(2, 1, 5, 3)); },
         [](int32 x, int32 y) { return x >= 2 && x <= 5 && y >= 1 && y <= 3; }},
        {"a rectangle of one point is one pixel", whole, make_color(0, 128, 0),
         [](BView& v) { v.FillRect(BRect(7, 7, 7, 7)); },
         [](int32 x, int32 y) { return x == 7 && y == 7; }},
        {"an invalid rectangle draws nothing", whole, make_color(0, 0, 255),
         [](BView& v) { v.FillRect(BRect(5, 5, 4, 4)); }, [](int32, int32) { return false; }},
        {"StrokeRect draws the outermost pixels, one wide", whole, make_color(10, 20, 30),
         [](BView& v) { v.StrokeRect(BRect(1, 1, 6, 4)); },
         [](int32 x, int32 y) {
             // Inside the rectangle and on one of its four edges: of the 6 x 4 pixels the ring has
             // 16, and the inner 4 x 2 stay white.
             return x >= 1 && x <= 6 && y >= 1 && y <= 4 && (x == 1 || x == 6 || y == 1 || y == 4);
         }},
        {"a horizontal StrokeLine includes both ends", whole, make_color(200, 100, 0),
         [](BView& v) { v.StrokeLine(BPoint(0, 5), BPoint(9, 5)); },
         [](int32 x, int32 y) { return y == 5 && x <= 9; }},
        {"a vertical StrokeLine, drawn from its end back", whole, make_color(0, 90, 90),
         [](BView& v) { v.StrokeLine(BPoint(3, 9), BPoint(3, 2)); },
         [](int32 x, int32 y) { return x == 3 && y >= 2; }},
        {"a view's coordinates start at its frame's corner", BRect(10, 2, 19, 9),
         make_color(255, 0, 255), [](BView& v) { v.FillRect(BRect(0, 0, 1, 1)); },
         [](int32 x, int32 y) { return x >= 10 && x <= 11 && y >= 2 && y <= 3; }},
        {"drawing stays inside the view's frame", BRect(10, 2, 14, 5), make_color(90, 0, 0),
         [](BView& v) { v.FillRect(BRect(-5, -5, 50, 50)); },
         [](int32 x, int32 y) { return x >= 10 && x <= 14 && y >= 2 && y <= 5; }},
    };
    // The colour expected where the window shows and the view does not reach.
    const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.what);
        KitWindow window(kSmallWindow, [&](BWindow& w) {
            w.AddChild(new DrawnView(c.viewFrame, "drawn", [&c](BView& v) {
                v.SetHighColor(c.colour);
                c.draw(v);
            }));
        });
        desktop::Pixels pixels = window.Snap();
        ASSERT_EQ(pixels.width, 20);
        ASSERT_EQ(pixels.height, 10);
        int wrong = 0;
        for (int32 y = 0; y < 10; y++)
            for (int32 x = 0; x < 20; x++) {
                // The order matters: drawn pixels come first, then the view's white, and the panel
                // colour only outside the view's frame.
                rgb_color expected = c.covered(x, y)                      ? c.colour
                                     : c.viewFrame.Contains(BPoint(x, y)) ? kWhite
                                                                          : panel;
                // The counter moves on mismatches only. It counts them all, but just the first
                // five are reported one by one.
                if (PixelAt(pixels, x, y) != expected && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Drawing, AFilledEllipseIsSymmetricAndStaysInItsRectangle) {
    KitWindow window(BRect(0, 0, 15, 11), [](BWindow& w) {
        w.AddChild(new DrawnView(BRect(0, 0, 15, 11), "disc", [](BView& v) {
            v.SetHighColor(0, 0, 0);
            // The pixels run from 1 to 10, so the mirror of x is 11 - x: 1 pairs with 10 and 5
            // with 6. The same holds for y.
            v.FillEllipse(BRect(1, 1, 10, 10)); // 10 x 10 pixels
        }));
    });
    desktop::Pixels pixels = window.Snap();
    EXPECT_EQ(PixelAt(pixels, 5, 5), make_color(0, 0, 0));
    EXPECT_EQ(PixelAt(pixels, 6, 6), make_color(0, 0, 0));
    for (BPoint corner : {BPoint(1, 1), BPoint(10, 1), BPoint(1, 10), BPoint(10, 10)})
        EXPECT_EQ(PixelAt(pixels, static_cast<int32>(corner.x), static_cast<int32>(corner.y)),
                  kWhite);
    for (int32 y = 0; y < 12; y++)
        for (int32 x = 0; x < 16; x++) {
            bool outside = x < 1 || x > 10 || y < 1 || y > 10;
            if (outside)
                EXPECT_EQ(PixelAt(pixels, x, y), kWhite) << x << ", " << y;
            else {
                EXPECT_TRUE(Near(PixelAt(pixels, x, y), PixelAt(pixels, 11 - x, y)))
                    << x << ", " << y;
                EXPECT_TRUE(Near(PixelAt(pixels, x, y), PixelAt(pixels, x, 11 - y)))
                    << x << ", " << y;
            }
        }
}

TEST(Drawing, AStringSitsOnItsBaselineFromItsPointOn) {
    // Declared before the window so that it outlives it: the drawing callback writes to it. It is
    // read only after the snapshot.
    BPoint pen;
    KitWindow window(BRect(0, 0, 39, 19), [&](BWindow& w) {
        w.AddChild(new DrawnView(BRect(0, 0, 39, 19), "text", [&pen](BView& v) {
            v.SetHighColor(0, 0, 0);
            v.DrawString("HH", BPoint(3, 14));
            pen = v.PenLocation();
        }));
    });
    desktop::Pixels pixels = window.Snap();
    // Start values beyond the 40 x 20 pixels, so the first inked pixel replaces them all. With no
    // ink, bottom stays at -1 and the baseline check fails.
    int32 top = 99, bottom = -1, left = 99, right = -1;
    for (int32 y = 0; y < 20; y++)
        for (int32 x = 0; x < 40; x++)
            if (PixelAt(pixels, x, y).red < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // No descender: the ink ends on the baseline's row, and stands about as high as the
    // plain font's capitals.
    EXPECT_EQ(bottom, 14);
    font_height h;
    be_plain_font->GetHeight(&h);
    // The capitals' height is estimated at three quarters of the ascent, hence the tolerance of
    // two pixels.
    EXPECT_NEAR(bottom - top + 1, h.ascent * 0.75, 2.0);
    EXPECT_GE(left, 3);
    // Allows for the blank margin that a glyph has on its left, up to two pixels here.
    EXPECT_LE(left, 5);
    EXPECT_LE(right, 3 + be_plain_font->StringWidth("HH"));
    // Drawing moves the pen on by the width of the string; it stays on the baseline.
    EXPECT_FLOAT_EQ(pen.x, 3 + be_plain_font->StringWidth("HH"));
    EXPECT_FLOAT_EQ(pen.y, 14);
}

TEST(Drawing, TheDesktopsScaleSizesTheWindowAndEveryPixel) {
    struct ScaleCase {
        double scale;
        int32 width, height; // of a window whose frame is 19 x 9
        int32 left, right;   // device columns FillRect(BRect(2, 1, 5, 3)) covers
    };
    // Columns 2 to 5 fill the span from 2 up to 6. Scaled by 2 that is 4 to 12, so device columns
    // 4 to 11; by 1.5 it is 3 to 9, so columns 3 to 8.
    for (ScaleCase c :
         {ScaleCase{2, 40, 20, 4, 11}, ScaleCase{1.5, 30, 15, 3, 8}, ScaleCase{1, 20, 10, 2, 5}}) {
        SCOPED_TRACE(c.scale);
        // Set before the window is made, so that it opens at this scale.
        desktop::SetScale(c.scale);
        EXPECT_EQ(desktop::Scale(), c.scale);
        KitWindow window(kSmallWindow, [](BWindow& w) {
            w.AddChild(new DrawnView(BRect(0, 0, 19, 9), "drawn", [](BView& v) {
                v.SetHighColor(0, 0, 0);
                v.FillRect(BRect(2, 1, 5, 3));
            }));
        });
        desktop::Pixels pixels = window.Snap();
        EXPECT_EQ(pixels.width, c.width);
        EXPECT_EQ(pixels.height, c.height);
        // Gives row 5 at scale 2, row 3 at 1.5 and row 2 at 1, where the rectangle covers logical
        // rows 1 to 3.
        int32 row = c.height / 4; // inside the rectangle's rows at each scale
        for (int32 x = 0; x < c.width; x++) {
            bool inside = x >= c.left && x <= c.right;
            EXPECT_EQ(PixelAt(pixels, x, row), inside ? make_color(0, 0, 0) : kWhite) << x;
        }
    }
    // The scale applies to the whole desktop, so later tests need it back at 1.
    desktop::SetScale(1);
}

TEST(Drawing, AChangedScaleRedrawsTheOpenWindowsAtTheirNewSize) {
    KitWindow window(kSmallWindow, [](BWindow& w) {
        w.AddChild(new DrawnView(BRect(0, 0, 19, 9), "drawn", [](BView& v) {
            v.SetHighColor(0, 0, 0);
            v.FillRect(BRect(2, 1, 5, 3));
        }));
    });
    desktop::Pixels before = window.Snap();
    // The window is already open here and must be drawn anew at the new size: 20 x 3 = 60 by 10 x
    // 3 = 30.
    desktop::SetScale(3);
    desktop::Pixels after = window.Snap();
    desktop::SetScale(1);
    EXPECT_EQ(after.width, 60);
    EXPECT_EQ(after.height, 30);
    // A later drawing has a higher serial, which shows that the pixels were made anew.
    EXPECT_GT(after.serial, before.serial);
    // The rectangle's corner 2, 1 lands on device pixel 6, 3, and column 5 is the last one before
    // it.
    EXPECT_EQ(PixelAt(after, 6, 3), make_color(0, 0, 0));
    EXPECT_EQ(PixelAt(after, 5, 3), kWhite);
}

TEST(Desktop, TheChangeListenerHearsEachDrawingAndAnIdleWindowStaysQuiet) {
    // Atomic because drawing is reported from outside the test's thread.
    std::atomic<int> changes{0};
    desktop::SetChangeListener([&changes] { changes++; });
    int32 value = 0;
    // Held by pointer so that the window can be closed in the middle of the test, while the
    // listener is still set.
    auto open = std::make_unique<KitWindow>(kSmallWindow, [&](BWindow& w) {
        w.AddChild(new DrawnView(BRect(0, 0, 19, 9), "drawn", [&value](BView& v) {
            v.SetHighColor(static_cast<uint8>(value), 0, 0);
            v.FillRect(v.Bounds());
        }));
    });
    desktop::Pixels first = open->Snap();
    EXPECT_GE(changes.load(), 2); // shown, drawn

    // Nothing changes: nothing is drawn and nobody is told.
    int quiet = changes.load();
    // Leaves time for a stray redraw to show up. An unchanged count and serial after it mean that
    // the window stayed idle.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(changes.load(), quiet);
    desktop::Pixels same;
    ASSERT_TRUE(desktop::Snapshot(open->Id(), &same));
    EXPECT_EQ(same.serial, first.serial);

    // An invalidated view is drawn again in the window's thread, and told.
    open->Window()->Lock();
    value = 200;
    open->Window()->ChildAt(0)->Invalidate();
    open->Window()->Unlock();
    // Invalidate only asks for a drawing, which comes later in the other thread, so the test waits
    // for the notice.
    EXPECT_TRUE(WaitUntil([&] { return changes.load() > quiet; }));
    desktop::Pixels redrawn = open->Snap();
    EXPECT_GT(redrawn.serial, first.serial);
    EXPECT_EQ(PixelAt(redrawn, 0, 0), make_color(200, 0, 0));

    // The window's going is a change too.
    int beforeGone = changes.load();
    open.reset();
    EXPECT_TRUE(WaitUntil([&] { return changes.load() > beforeGone; }));
    // The listener holds a reference to the local counter, so it must be removed before the test
    // returns.
    desktop::SetChangeListener(nullptr);
}
