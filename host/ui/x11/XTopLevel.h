// One X top-level window showing one platform window: placed at the platform frame's
// position, its client area exactly the frame's pixels, with the hints that tell a
// window manager what the platform's look and flags mean. The pixels are the
// window's snapshot, copied in as they are.
#ifndef EQHOST_X11_XTOPLEVEL_H
#define EQHOST_X11_XTOPLEVEL_H

#include "XDisplay.h"

#include <Desktop.h>

#include <cstdint>
#include <string>

class XTopLevel {
public:
    enum class Kind { Utility, Dialog, Normal };

    // Creates the window, unmapped. transientFor: the window it stays above (0: the
    // client leader).
    XTopLevel(XDisplay& display, const desktop::WindowInfo& info, double scale, Kind kind,
              xcb_window_t transientFor);
    ~XTopLevel();
    XTopLevel(const XTopLevel&) = delete;
    XTopLevel& operator=(const XTopLevel&) = delete;

    xcb_window_t Id() const { return id; }
    // The X window was destroyed by another client: the object leaves it alone.
    void Forget() { id = 0; }
    bool Mapped() const { return mapped; }
    // Follows a new title or frame.
    void Update(const desktop::WindowInfo& info);
    void Map();
    void Unmap();
    // Raises the window above its siblings (and asks a window manager to activate it).
    void Raise();
    // Copies the pixels in when they are newer than those shown, or always when force.
    void Present(const desktop::Pixels& pixels, bool force);
    int PixelWidth() const { return width; }
    int PixelHeight() const { return height; }

private:
    void SetTitle(const std::string& title);
    void SetSizeHints();

    XDisplay& display;
    double scale;
    xcb_window_t id = 0;
    xcb_gcontext_t gc = 0;
    std::string title;
    int x = 0, y = 0, width = 1, height = 1;
    bool mapped = false;
    bool shown = false;       // pixels went to the window at least once
    uint64_t shownSerial = 0; // the snapshot those pixels came from
};

// The X position of a platform coordinate: scaled, halves rounded up (325.5 -> 326).
int XPosition(float platform, double scale);
// The pixels a frame extent covers: right - left + 1, scaled and rounded.
int XExtent(float extent, double scale);
// A window's position moved as little as needed to keep it on a screen of that many
// pixels (its left or top edge on screen when it is larger).
int OnScreen(int position, int extent, int screen);

#endif
