// A rectangle of a window with its children. A view owns its children and deletes
// them with itself; a window owns its top views.
#ifndef _VIEW_H
#define _VIEW_H

#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

#include <vector>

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
    // The window's thread: a key pressed while the view has the focus.
    virtual void KeyDown(const char* bytes, int32 numBytes);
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

    uint32 ResizingMode() const { return fResizingMode; }
    uint32 Flags() const { return fFlags; }
    virtual void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
        SetViewColor(make_color(r, g, b, a));
    }
    rgb_color ViewColor() const { return fViewColor; }
    bool IsFocus() const;

private:
    friend class BWindow;

    void AttachTo(BWindow* newWindow);
    void DetachFromWindow();

    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    rgb_color fViewColor;
    BView* fParent;
    BWindow* fWindow;
    std::vector<BView*> fChildren;
};

#endif
