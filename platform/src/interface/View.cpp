// Views: a tree of rectangles owned by their parents. Joining a window runs the
// view's AttachedToWindow in the thread that adds it, then its children's. Drawing
// goes to the context the window gives the view while its Draw runs (Canvas.cpp).

#include "interface/Canvas.h"
#include "interface/TextRender.h"

#include <View.h>
#include <Window.h>

#include <algorithm>
#include <cmath>

using BPrivate::DrawingContext;

namespace {

// Keeps the view tree, converts between view and window coordinates, and draws shapes and text
// through cairo. AddChild and RemoveChild change the tree under the window's lock when there is a
// window, and AttachTo and DetachFromWindow carry the change down to the children. Changes of
// position, size or view colour go through Invalidate, which clips the area to the parents and
// reports it to the window. The drawing methods ask DrawingContext for a context and paint nothing
// when there is none. The pen position links successive lines and strings.
void Source(cairo_t* cr, rgb_color c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// The pixels a rectangle covers, right and bottom edges included: to whole pixels.
void PixelRect(cairo_t* cr, BRect r) {
    // Both edges are rounded before the 1 is added, so left 2 and right 4 give a width of 3:
    // pixels 2, 3 and 4. This only adds to the path; the caller fills it.
    float l = std::round(r.left), t = std::round(r.top);
    float w = std::round(r.right) - l + 1, h = std::round(r.bottom) - t + 1;
    cairo_rectangle(cr, l, t, w, h);
}

} // namespace

BView::BView(BRect viewFrame, const char* name, uint32 mode, uint32 viewFlags)
    : BHandler(name), fFrame(viewFrame), fResizingMode(mode), fFlags(viewFlags),
      fViewColor(make_color(255, 255, 255)), fHighColor(make_color(0, 0, 0)),
      fLowColor(make_color(255, 255, 255)), fFont(*be_plain_font), fParent(nullptr),
      fWindow(nullptr) {}

// A view with a parent leaves through RemoveChild, which detaches its whole subtree from the
// window. The last step serves views that still have a window here, such as the children of a top
// view being deleted, so that the window keeps no pointer to them.
BView::~BView() {
    if (fParent)
        fParent->RemoveChild(this);
    // Children go first; each child's destructor no longer finds itself in our list.
    while (!fChildren.empty()) {
        BView* child = fChildren.back();
        fChildren.pop_back();
        child->fParent = nullptr;
        delete child;
    }
    if (fWindow)
        fWindow->ForgetView(this);
}

void BView::AttachedToWindow() {}

void BView::DetachedFromWindow() {}

void BView::Draw(BRect) {}

void BView::KeyDown(const char*, int32) {}

void BView::MouseDown(BPoint) {}

void BView::MouseMoved(BPoint, uint32, const BMessage*) {}

void BView::MouseUp(BPoint) {}

// Without a window nothing happens. Giving up the focus only works for the view that holds it, so
// a view cannot take it from another by passing false.
void BView::MakeFocus(bool focus) {
    if (!fWindow)
        return;
    if (focus)
        fWindow->SetFocus(this);
    else if (fWindow->fFocus == this)
        fWindow->SetFocus(nullptr);
}

void BView::MessageReceived(BMessage* message) {
    BHandler::MessageReceived(message);
}

void BView::AddChild(BView* child, BView* sibling) {
    // A child that already has a parent is refused; it must be removed there first.
    if (!child || child->fParent || child == this)
        return;
    // The pointer is copied so that the window locked here is the one unlocked, even if a hook run
    // in between changes fWindow.
    BWindow* locked = fWindow;
    if (locked)
        locked->Lock();
    // The child goes right after sibling: A, B with sibling A becomes A, child, B. Without a
    // sibling, or with one not in the list, it goes to the end.
    auto at = std::find(fChildren.begin(), fChildren.end(), sibling);
    if (sibling && at != fChildren.end())
        ++at;
    fChildren.insert(sibling ? at : fChildren.end(), child);
    child->fParent = this;
    // Attaching comes after linking, because AttachTo reads fParent, and before Invalidate, which
    // does nothing without a window.
    if (fWindow) {
        child->AttachTo(fWindow);
        child->Invalidate();
    }
    if (locked)
        locked->Unlock();
}

// The child is unlinked but not deleted, so it is the caller's to delete or add elsewhere.
bool BView::RemoveChild(BView* child) {
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (!child || it == fChildren.end())
        return false;
    BWindow* locked = fWindow;
    if (locked)
        locked->Lock();
    // The area is invalidated while the child still has its window and parent, since both are
    // needed to work it out.
    if (child->fWindow) {
        child->Invalidate();
        child->DetachFromWindow();
    }
    // Searches again because the DetachedFromWindow hooks may have changed the list and made the
    // first iterator invalid.
    fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
    child->fParent = nullptr;
    if (locked)
        locked->Unlock();
    return true;
}

BView* BView::ChildAt(int32 index) const {
    if (index < 0 || static_cast<size_t>(index) >= fChildren.size())
        return nullptr;
    return fChildren[static_cast<size_t>(index)];
}

BRect BView::Bounds() const {
    return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BView::MoveTo(BPoint where) {
    if (where == fFrame.LeftTop())
        return;
    // Invalidates the old place, then the new one, so that what the view uncovers is repainted
    // too.
    Invalidate();
    fFrame.OffsetTo(where);
    Invalidate();
}

// Width and height are distances between edges, so a width of 99 makes the view 100 pixels wide.
void BView::ResizeTo(float width, float height) {
    if (width == fFrame.Width() && height == fFrame.Height())
        return;
    Invalidate();
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    Invalidate();
}

// Adds the frame origin of this view and of each ancestor: (1, 1) in a view at (10, 20), whose
// parent is at (5, 5) in the top view, becomes (16, 26). The top view adds nothing, as it sits at
// the origin.
BPoint BView::ConvertToWindow(BPoint point) const {
    for (const BView* v = this; v; v = v->fParent) {
        point.x += v->fFrame.left;
        point.y += v->fFrame.top;
    }
    return point;
}

BRect BView::ConvertToWindow(BRect rect) const {
    BPoint offset = ConvertToWindow(B_ORIGIN);
    return rect.OffsetByCopy(offset.x, offset.y);
}

BPoint BView::ConvertFromWindow(BPoint point) const {
    return point - ConvertToWindow(B_ORIGIN);
}

void BView::SetViewColor(rgb_color color) {
    if (color == fViewColor)
        return;
    fViewColor = color;
    Invalidate();
}

bool BView::IsFocus() const {
    return fWindow && fWindow->fFocus == this;
}

void BView::Invalidate() {
    Invalidate(Bounds());
}

void BView::Invalidate(BRect rect) {
    if (!fWindow)
        return;
    // What lies outside the parents' frames is never drawn.
    BRect visible = rect & Bounds();
    // Each step moves the area into the parent's coordinates and cuts it to the parent's bounds.
    // An area 0 to 49 wide in a child at 80 becomes 80 to 129, and a parent with bounds 0 to 99
    // leaves 80 to 99. The walk stops early once nothing is left.
    for (const BView* v = this; v->fParent && visible.IsValid(); v = v->fParent) {
        visible.OffsetBy(v->fFrame.left, v->fFrame.top);
        visible = visible & v->fParent->Bounds();
    }
    if (visible.IsValid())
        fWindow->InvalidateWindowRect(visible);
}

void BView::SetHighColor(rgb_color color) {
    fHighColor = color;
}

void BView::SetLowColor(rgb_color color) {
    fLowColor = color;
}

// Takes over only the attributes in mask. Nothing is invalidated, so the font shows from the next
// drawing on.
void BView::SetFont(const BFont* font, uint32 mask) {
    if (!font)
        return;
    if (mask == B_FONT_ALL) {
        fFont = *font;
        return;
    }
    if (mask & B_FONT_FAMILY_AND_STYLE) {
        font_family family;
        font_style style;
        font->GetFamilyAndStyle(&family, &style);
        fFont.SetFamilyAndStyle(family, style);
    }
    if (mask & B_FONT_SIZE)
        fFont.SetSize(font->Size());
    if (mask & B_FONT_SHEAR)
        fFont.SetShear(font->Shear());
    if (mask & B_FONT_ROTATION)
        fFont.SetRotation(font->Rotation());
    if (mask & B_FONT_SPACING)
        fFont.SetSpacing(font->Spacing());
    if (mask & B_FONT_ENCODING)
        fFont.SetEncoding(font->Encoding());
    if (mask & B_FONT_FACE)
        fFont.SetFace(font->Face());
    if (mask & B_FONT_FLAGS)
        fFont.SetFlags(font->Flags());
}

void BView::GetFont(BFont* font) const {
    if (font)
        *font = fFont;
}

void BView::FillRect(BRect rect) {
    cairo_t* cr = DrawingContext(this);
    if (!cr || !rect.IsValid())
        return;
    Source(cr, fHighColor);
    PixelRect(cr, rect);
    cairo_fill(cr);
}

void BView::StrokeRect(BRect rect) {
    cairo_t* cr = DrawingContext(this);
    if (!cr || !rect.IsValid())
        return;
    // The outermost pixels of the rectangle, one wide.
    BRect r(std::round(rect.left), std::round(rect.top), std::round(rect.right),
            std::round(rect.bottom));
    Source(cr, fHighColor);
    PixelRect(cr, BRect(r.left, r.top, r.right, r.top));
    PixelRect(cr, BRect(r.left, r.bottom, r.right, r.bottom));
    // The sides fill only the rows between top and bottom. Rows 0 to 3 leave 1 and 2 for them;
    // with a difference of 0 or 1 no row is left.
    if (r.bottom - r.top > 1) {
        PixelRect(cr, BRect(r.left, r.top + 1, r.left, r.bottom - 1));
        PixelRect(cr, BRect(r.right, r.top + 1, r.right, r.bottom - 1));
    }
    cairo_fill(cr);
}

void BView::StrokeLine(BPoint start, BPoint end) {
    // The pen moves even when there is no context to draw on.
    fPen = end;
    cairo_t* cr = DrawingContext(this);
    if (!cr)
        return;
    Source(cr, fHighColor);
    float x0 = std::round(start.x), y0 = std::round(start.y);
    float x1 = std::round(end.x), y1 = std::round(end.y);
    if (x0 == x1 || y0 == y1) {
        // Straight lines as the pixels they cover, both ends included.
        PixelRect(cr,
                  BRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)));
        cairo_fill(cr);
        return;
    }
    cairo_save(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    // Half a pixel takes the line from pixel edges to pixel centres, and the square caps extend it
    // over the end pixels.
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void BView::StrokeLine(BPoint end) {
    StrokeLine(fPen, end);
}

void BView::FillEllipse(BRect rect) {
    cairo_t* cr = DrawingContext(this);
    if (!cr || !rect.IsValid())
        return;
    double w = rect.Width() + 1, h = rect.Height() + 1;
    cairo_save(cr);
    cairo_translate(cr, rect.left + w / 2, rect.top + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Cairo keeps the path across a restore, so the ellipse stays in place while the fill runs
    // without the scaling.
    cairo_restore(cr);
    Source(cr, fHighColor);
    cairo_fill(cr);
}

void BView::StrokeEllipse(BRect rect) {
    cairo_t* cr = DrawingContext(this);
    if (!cr || !rect.IsValid())
        return;
    // The line runs through the centres of the outermost pixels.
    double w = rect.Width(), h = rect.Height();
    cairo_save(cr);
    cairo_translate(cr, rect.left + 0.5 + w / 2, rect.top + 0.5 + h / 2);
    // The minimum keeps the scale above zero for a rectangle one pixel wide or high; cairo puts
    // the context in an error state for a zero scale.
    cairo_scale(cr, std::max(w, 0.5) / 2, std::max(h, 0.5) / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restored before stroking, or the line width of 1 would be stretched by the scale.
    cairo_restore(cr);
    Source(cr, fHighColor);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void BView::DrawString(const char* string, BPoint where) {
    fPen = where;
    if (!string)
        return;
    // The pen moves on by the string's width, so the next DrawString without a point continues
    // there.
    fPen.x += fFont.StringWidth(string);
    cairo_t* cr = DrawingContext(this);
    if (!cr)
        return;
    // The baseline runs under the point's pixel row.
    BPrivate::DrawTextLine(cr, fFont, fHighColor, string, where.x, std::round(where.y) + 1);
}

void BView::DrawString(const char* string) {
    DrawString(string, fPen);
}

void BView::AttachTo(BWindow* newWindow) {
    fWindow = newWindow;
    SetLooper(newWindow);
    // What a view passes on goes to its parent; a top view's (one the window holds
    // itself) to the window.
    bool top = !fParent || fParent == newWindow->fTop;
    SetNextHandler(top ? static_cast<BHandler*>(newWindow) : fParent);
    // Runs once window, looper and next handler are set, so the hook can use them. It may add
    // children, which is why the loop below uses an index instead of iterators.
    AttachedToWindow();
    // Children added by AttachedToWindow are attached already.
    for (size_t i = 0; i < fChildren.size(); i++)
        if (fChildren[i]->fWindow != newWindow)
            fChildren[i]->AttachTo(newWindow);
}

// Children go first, the reverse of AttachTo, and the hook runs while fWindow is still set.
// ForgetView must come before fWindow is cleared.
void BView::DetachFromWindow() {
    for (BView* child : fChildren)
        child->DetachFromWindow();
    DetachedFromWindow();
    if (fWindow)
        fWindow->ForgetView(this);
    fWindow = nullptr;
    SetLooper(nullptr);
    SetNextHandler(nullptr);
}
