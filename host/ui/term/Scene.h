// What the desktop shows of the add-on at one moment: the panel window with its
// sliders (frames in window coordinates) and the alerts open over it. The front end draws a scene
// and compares it with the last one to know when to draw again.
#ifndef EQHOST_TERM_SCENE_H
#define EQHOST_TERM_SCENE_H

#include <Desktop.h>

#include <string>
#include <vector>

struct SliderScene {
    desktop::SliderInfo info;
    BRect frame; // in the window's coordinates
};

struct Scene {
    bool hasPanel = false; // false once the panel window has gone
    desktop::WindowInfo panel{};
    std::vector<SliderScene> sliders;
    int focus = -1;                         // index into sliders, -1 when no slider has the focus
    std::vector<desktop::AlertInfo> alerts; // oldest first; the last is on top
};

// Reads the window from the desktop.
Scene ReadScene(int32 panelWindow);
// True when the two would be drawn alike.
bool SameScene(const Scene& a, const Scene& b);

#endif
