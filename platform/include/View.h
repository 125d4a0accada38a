// A rectangle of a window with its children. A view owns its children and deletes
// them with itself; a window owns its top views.
//
// Drawing: the window asks each view that needs it to draw, in the window's thread,
// by calling its Draw hook with the part to draw in the view's own coordinates; the
// view's colour is filled in first. The drawing operations draw in the high colour
// (or the low colour, for text backgrounds) and work only inside Draw. An integer
// coordinate is a pixel's centre: FillRect(BRect(0, 0, 9, 0)) fills ten pixels of one
// row, StrokeLine(BPoint(0, 0), BPoint(9, 0)) draws the same ten.
#ifndef _VIEW_H
#define _VIEW_H

#include <Font.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Point.h>
#include <Rect.h>

#include <vector>

class BMessage;
class BWindow;

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BView() override;

    // The thread that adds the view to a window (or to a view in one), right after the
    // view has joined it; children that were already there follow their parent.
    virtual void AttachedToWindow();
    // The window's thread, before the view leaves its window.
    virtual void DetachedFromWindow();
    // The window's thread: draws the part of the view that needs it (view coordinates).
    virtual void Draw(BRect updateRect);
    // The window's thread: a key pressed while the view has the focus.
    virtual void KeyDown(const char* bytes, int32 numBytes);
    // The window's thread: a mouse button went down over the view; the view then
    // receives every mouse message until the buttons are up again.
    virtual void MouseDown(BPoint where);
    // The window's thread: the pointer moved over the view, or anywhere while the view
    // holds the mouse; transit says how it moved relative to the view.
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    // The window's thread: the last button went up.
    virtual void MouseUp(BPoint where);
    // The window's thread: the view became or stopped being the focus.
    virtual void MakeFocus(bool focus = true);
    void MessageReceived(BMessage* message) override;

    // Adds the child after the sibling (at the end with a null sibling); the view owns
    // it from then on. A child that already has a parent is refused.
    void AddChild(BView* child, BView* sibling = nullptr);
    // Takes the child out without deleting it; false when it is not a child.
    bool RemoveChild(BView* child);
    int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
    BView* ChildAt(int32 index) const;
    BView* Parent() const { return fParent; }
    BWindow* Window() const { return fWindow; }

    // The frame in the parent's coordinates; Bounds the same size at 0, 0.
    BRect Frame() const { return fFrame; }
    BRect Bounds() const;
    // Moves the view in its parent, or gives it a new size (right - left, bottom - top).
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void ResizeTo(float width, float height);
    // From the view's coordinates to the window's and back.
    BPoint ConvertToWindow(BPoint point) const;
    BRect ConvertToWindow(BRect rect) const;
    BPoint ConvertFromWindow(BPoint point) const;

    uint32 ResizingMode() const { return fResizingMode; }
    uint32 Flags() const { return fFlags; }
    virtual void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        SetViewColor(make_color(r, g, b, a));
    }
    rgb_color ViewColor() const { return fViewColor; }
    bool IsFocus() const;

    // Asks the window to draw the view (or the part given, in view coordinates) again
    // soon, in its thread. Needs the window's lock, as every change to a view does.
    void Invalidate();
    void Invalidate(BRect rect);

    virtual void SetHighColor(rgb_color color);
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        SetHighColor(make_color(r, g, b, a));
    }
    rgb_color HighColor() const { return fHighColor; }
    virtual void SetLowColor(rgb_color color);
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        SetLowColor(make_color(r, g, b, a));
    }
    rgb_color LowColor() const { return fLowColor; }
    // The font DrawString uses (be_plain_font until set); the mask says which of its
    // properties to take.
    virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void GetFont(BFont* font) const;
    float StringWidth(const char* string) const { return fFont.StringWidth(string); }

    void FillRect(BRect rect);
    void StrokeRect(BRect rect);
    void StrokeLine(BPoint start, BPoint end);
    // From the pen position (where the last line ended) to the end.
    void StrokeLine(BPoint end);
    void FillEllipse(BRect rect);
    void StrokeEllipse(BRect rect);
    // The string with its baseline at the point, starting there; the pen then lies
    // where the string ends.
    void DrawString(const char* string, BPoint where);
    void DrawString(const char* string);
    void MovePenTo(BPoint where) { fPen = where; }
    BPoint PenLocation() const { return fPen; }

private:
    friend class BWindow;

    void AttachTo(BWindow* newWindow);
    void DetachFromWindow();

    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    rgb_color fViewColor;
    rgb_color fHighColor;
    rgb_color fLowColor;
    BFont fFont;
    BPoint fPen;
    BView* fParent;
    BWindow* fWindow;
    std::vector<BView*> fChildren;
};

#endif
