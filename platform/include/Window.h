// A window: a looper whose thread starts with the first Show, holding a tree of
// views. The platform shows it on the desktop from then on, drawing its views in the
// window's thread whenever a part of them was invalidated, and hands it the user's
// mouse and keys as messages (B_MOUSE_DOWN, B_MOUSE_MOVED, B_MOUSE_UP, B_KEY_DOWN),
// which DispatchMessage gives to the view under the mouse or to the focus.
#ifndef _WINDOW_H
#define _WINDOW_H

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

#include <string>
#include <vector>

class BButton;
class BView;

namespace BPrivate {
struct DesktopAccess;
struct WindowCanvas;
} // namespace BPrivate

class BWindow : public BLooper {
public:
    // Frame in screen coordinates; the window starts hidden.
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    // Runs in the window's thread when it quits; deletes its views.
    ~BWindow() override;

    // The window's thread: the base class ignores codes it does not know.
    void MessageReceived(BMessage* message) override;
    // The window's thread, on a quit request (close box or B_QUIT_REQUESTED).
    bool QuitRequested() override;
    void Quit() override;
    // The window's thread: input messages to the views (mouse messages to the view
    // under the point, or to the one that holds the mouse; keys to the focus, Tab and
    // Shift+Tab to the next and previous navigable view, Enter to the default button),
    // everything else as a looper does.
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    // Each Hide raises and each Show lowers the window's hide level; it shows while
    // the level is 0 or below. The first Show starts the window's thread and, when no
    // view has the focus, gives it to the first navigable view.
    virtual void Show();
    virtual void Hide();
    virtual void Minimize(bool minimize);
    bool IsHidden() const;
    bool IsMinimized() const;

    BRect Frame() const;
    BRect Bounds() const;
    // Moves the window on the screen (its left-top corner), or gives it a new size
    // (right - left, bottom - top); its top views keep their frames.
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void ResizeTo(float width, float height);
    status_t SetFlags(uint32 flags);

    // Adds a top view; the window owns it from then on. Runs its AttachedToWindow.
    void AddChild(BView* child, BView* sibling = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* CurrentFocus() const { return fFocus; }
    // The deepest view whose frame holds the point (window coordinates), or null.
    BView* FindView(BPoint point) const;

    // The button that Enter presses, whichever view has the focus (null: none).
    void SetDefaultButton(BButton* button);
    BButton* DefaultButton() const { return fDefaultButton; }

private:
    friend class BView;
    friend struct BPrivate::DesktopAccess;

    void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
              uint32 workspace);
    void SetFocus(BView* view);   // from BView::MakeFocus
    void ForgetView(BView* view); // a view is leaving the window
    // The views that Tab visits, in order.
    std::vector<BView*> NavigableViews() const;
    void Navigate(bool backward);
    void DispatchMouse(BMessage* message);
    void DispatchKey(BMessage* message);
    void DispatchWheel(BMessage* message);
    // Drawing (Canvas.cpp): marks the rectangle (window coordinates) to be drawn, and
    // draws what is marked.
    void InvalidateWindowRect(BRect rect);
    void Update();
    // Draws what is marked now, if anything (the window's thread).
    void DrawPending();

    BView* fTop;
    BView* fFocus;
    BButton* fDefaultButton;
    BView* fMouseView;     // holds the mouse from a button press until all are up
    BView* fLastMouseView; // the view the pointer was over last
    BPrivate::WindowCanvas* fCanvas;
    mutable std::string titleCopy;
};

#endif
