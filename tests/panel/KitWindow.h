// A window of the platform's own for the kit tests: shown at once, its views drawn by
// the window's thread, its pixels read from the desktop's snapshot; the destructor
// closes it and waits until it has gone.
#ifndef TEST_KIT_WINDOW_H
#define TEST_KIT_WINDOW_H

#include <DesktopRobot.h>
#include <GraphicsDefs.h>
#include <View.h>
#include <Window.h>

#include <functional>
#include <string>

// A view that draws what the test says.
class DrawnView : public BView {
public:
    DrawnView(BRect frame, const char* name, std::function<void(BView&)> draw,
              uint32 flags = B_WILL_DRAW)
        : BView(frame, name, B_FOLLOW_NONE, flags), fDraw(std::move(draw)) {}
    void Draw(BRect) override {
        if (fDraw)
            fDraw(*this);
    }

private:
    std::function<void(BView&)> fDraw;
};

class KitWindow {
public:
    // build adds the views (the window locked); the window then shows.
    KitWindow(BRect frame, const std::function<void(BWindow&)>& build,
              const char* title = "kit test");
    ~KitWindow();
    KitWindow(const KitWindow&) = delete;
    KitWindow& operator=(const KitWindow&) = delete;

    // Waits for the window's drawing of everything so far and reads it.
    desktop::Pixels Snap() const;
    int32 Id() const { return id; }
    BWindow* Window() const { return window; }

    std::string title;

private:
    BWindow* window;
    int32 id = 0;
};

// The colour of a snapshot's pixel (opaque drawings only).
rgb_color PixelAt(const desktop::Pixels& pixels, int32 x, int32 y);

#endif
