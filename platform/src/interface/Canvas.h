// A window's drawing surface: an image in device pixels (the frame's pixels times the
// desktop's scale) that the window's views draw into in the window's thread, the part
// still to be drawn. Private to the platform.
#ifndef PLATFORM_INTERFACE_CANVAS_H
#define PLATFORM_INTERFACE_CANVAS_H

#include <Rect.h>

#include <cairo.h>

#include <memory>

class BView;

namespace BPrivate {

struct PublishedPixels;

struct WindowCanvas {
    WindowCanvas() = default;
    ~WindowCanvas();
    WindowCanvas(const WindowCanvas&) = delete;
    WindowCanvas& operator=(const WindowCanvas&) = delete;

    cairo_surface_t* surface = nullptr;
    // What the desktop's snapshots copy; its memory is kept for later windows.
    std::shared_ptr<PublishedPixels> published;
    BRect bounds; // the window's, kept here so that invalidating takes no server lock
    double scale = 0;
    BRect dirty;                // window coordinates, whole pixels; invalid: nothing
    bool updatePending = false; // an update is queued for the window's thread
};

// The context a view draws with: set in the window's thread while the view's Draw
// runs, null otherwise. User space is the view's own coordinates, a pixel from its
// integer coordinate to the next one (its centre at a half).
cairo_t* DrawingContext(const BView* view);

} // namespace BPrivate

#endif
