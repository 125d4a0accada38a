// Drawing a window: invalidated parts gather into one rectangle and one queued update;
// the update draws every view over that rectangle, parents before children, each
// clipped to its frame, then publishes the image for the desktop's snapshots and
// tells the front end.

#include "interface/Canvas.h"

#include "app/Server.h"

#include <View.h>
#include <Window.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace BPrivate {

namespace {

// The serial of the next drawing published by any window: unique in the process.
std::atomic<uint64_t> gNextSerial{1};

// Window images and published copies, kept for the windows to come: panels come and
// go often, and memory of this size is dear to get fresh and to give back (a mapping
// of its own for the allocator, and far dearer under the sanitizers).
struct Spares {
    std::mutex lock;
    std::vector<cairo_surface_t*> surfaces;
    std::vector<std::vector<unsigned char>> buffers;
};
constexpr size_t kMaxSpares = 4;

Spares& TheSpares() {
    static auto* spares = new Spares; // used until the process ends
    return *spares;
}

// An image of the size, cleared as a new one is.
cairo_surface_t* TakeSurface(int width, int height) {
    cairo_surface_t* surface = nullptr;
    {
        Spares& spares = TheSpares();
        std::lock_guard guard(spares.lock);
        for (auto it = spares.surfaces.begin(); it != spares.surfaces.end(); ++it)
            if (cairo_image_surface_get_width(*it) == width &&
                cairo_image_surface_get_height(*it) == height) {
                surface = *it;
                spares.surfaces.erase(it);
                break;
            }
    }
    if (!surface)
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    return surface;
}

void GiveSurface(cairo_surface_t* surface) {
    if (!surface)
        return;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        Spares& spares = TheSpares();
        std::lock_guard guard(spares.lock);
        if (spares.surfaces.size() < kMaxSpares) {
            spares.surfaces.push_back(surface);
            return;
        }
    }
    cairo_surface_destroy(surface);
}

// A buffer that holds size bytes without growing, or an empty one.
std::vector<unsigned char> TakeBuffer(size_t size) {
    Spares& spares = TheSpares();
    std::lock_guard guard(spares.lock);
    for (auto it = spares.buffers.begin(); it != spares.buffers.end(); ++it)
        if (it->capacity() >= size) {
            std::vector<unsigned char> buffer = std::move(*it);
            spares.buffers.erase(it);
            return buffer;
        }
    return {};
}

void GiveBuffer(std::vector<unsigned char>&& buffer) {
    if (buffer.capacity() == 0)
        return;
    Spares& spares = TheSpares();
    std::lock_guard guard(spares.lock);
    if (spares.buffers.size() < kMaxSpares)
        spares.buffers.push_back(std::move(buffer));
}

thread_local const BView* tDrawingView = nullptr;
thread_local cairo_t* tDrawingContext = nullptr;

// Whole pixels around the rectangle.
BRect PixelsAround(BRect r) {
    return BRect(std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom));
}

void AddRect(cairo_t* cr, BRect r) {
    cairo_rectangle(cr, r.left, r.top, r.Width() + 1, r.Height() + 1);
}

// frame: the view's frame in window coordinates; clip: what may be drawn of it.
void DrawTree(cairo_t* cr, BView* view, BRect frame, BRect clip) {
    BRect visible = frame & clip;
    if (!visible.IsValid())
        return;
    cairo_save(cr);
    AddRect(cr, visible);
    cairo_clip(cr);
    cairo_translate(cr, frame.left, frame.top);
    BRect update = visible.OffsetByCopy(-frame.left, -frame.top);
    rgb_color colour = view->ViewColor();
    if (colour != B_TRANSPARENT_COLOR) {
        cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
        AddRect(cr, update);
        cairo_fill(cr);
    }
    if (view->Flags() & B_WILL_DRAW) {
        tDrawingView = view;
        tDrawingContext = cr;
        cairo_save(cr);
        view->Draw(update);
        cairo_restore(cr);
        tDrawingView = nullptr;
        tDrawingContext = nullptr;
    }
    for (int32 i = 0; i < view->CountChildren(); i++) {
        BView* child = view->ChildAt(i);
        BRect childFrame = child->Frame().OffsetByCopy(frame.left, frame.top);
        DrawTree(cr, child, childFrame, visible);
    }
    cairo_restore(cr);
}

} // namespace

WindowCanvas::~WindowCanvas() {
    GiveSurface(surface);
    if (published) {
        std::lock_guard guard(published->lock);
        GiveBuffer(std::move(published->data));
        published->data.clear();
        published->serial = 0; // nothing to show any more
    }
}

cairo_t* DrawingContext(const BView* view) {
    return view && view == tDrawingView ? tDrawingContext : nullptr;
}

} // namespace BPrivate

using namespace BPrivate;

void BWindow::InvalidateWindowRect(BRect rect) {
    if (!fCanvas)
        return;
    rect = PixelsAround(rect) & fCanvas->bounds;
    if (!rect.IsValid())
        return;
    fCanvas->dirty = fCanvas->dirty | rect;
    // Unwatched, the window draws when a snapshot is asked for (DrawPending).
    if (fCanvas->updatePending || !DesktopWatched())
        return;
    fCanvas->updatePending = true;
    QueueEntry entry;
    entry.task = [this] { Update(); };
    entry.yields = true;
    if (Post(Core()->token, std::move(entry)) != B_OK)
        fCanvas->updatePending = false;
}

void BWindow::DrawPending() {
    if (fCanvas && (fCanvas->dirty.IsValid() || !fCanvas->surface))
        Update();
}

void BWindow::Update() {
    WindowCanvas& canvas = *fCanvas;
    canvas.updatePending = false;
    BRect bounds = canvas.bounds;
    double scale = DesktopScale();
    int width = std::max(1, static_cast<int>(std::lround((bounds.Width() + 1) * scale)));
    int height = std::max(1, static_cast<int>(std::lround((bounds.Height() + 1) * scale)));
    if (!canvas.surface || canvas.scale != scale ||
        cairo_image_surface_get_width(canvas.surface) != width ||
        cairo_image_surface_get_height(canvas.surface) != height) {
        GiveSurface(canvas.surface);
        canvas.surface = TakeSurface(width, height);
        canvas.scale = scale;
        canvas.dirty = bounds;
    }
    BRect dirty = canvas.dirty & bounds;
    canvas.dirty = BRect();
    if (!dirty.IsValid() || cairo_surface_status(canvas.surface) != CAIRO_STATUS_SUCCESS)
        return;

    cairo_t* cr = cairo_create(canvas.surface);
    // Clip to whole device pixels, so that a part drawn again meets the rest seamlessly.
    double x0 = std::floor(dirty.left * scale), y0 = std::floor(dirty.top * scale);
    double x1 = std::ceil((dirty.right + 1) * scale), y1 = std::ceil((dirty.bottom + 1) * scale);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr);
    cairo_scale(cr, scale, scale);
    DrawTree(cr, fTop, bounds, dirty);
    cairo_destroy(cr);
    cairo_surface_flush(canvas.surface);

    std::shared_ptr<PublishedPixels> published = Core()->pixels;
    {
        std::lock_guard guard(published->lock);
        int stride = cairo_image_surface_get_stride(canvas.surface);
        const unsigned char* data = cairo_image_surface_get_data(canvas.surface);
        auto rowBytes = static_cast<size_t>(stride);
        size_t size = rowBytes * static_cast<size_t>(height);
        if (published->width == width && published->height == height &&
            published->stride == stride && published->data.size() == size) {
            // Only the rows drawn again: a moved thumb is a few rows, not the window.
            auto first = static_cast<size_t>(std::clamp(static_cast<int>(y0), 0, height));
            auto last = static_cast<size_t>(std::clamp(static_cast<int>(y1), 0, height));
            if (last > first)
                std::memcpy(published->data.data() + first * rowBytes, data + first * rowBytes,
                            (last - first) * rowBytes);
        } else {
            if (published->data.capacity() < size) {
                GiveBuffer(std::move(published->data));
                published->data = TakeBuffer(size);
            }
            published->width = width;
            published->height = height;
            published->stride = stride;
            published->data.assign(data, data + size);
        }
        published->serial = gNextSerial.fetch_add(1, std::memory_order_relaxed);
    }
    NotifyDesktopChange();
}
