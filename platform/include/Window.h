// A window: a looper whose thread starts with the first Show, holding a tree of
// views. The platform shows it on the desktop from then on.
#ifndef _WINDOW_H
#define _WINDOW_H

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

#include <string>

class BView;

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
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    // Each Hide raises and each Show lowers the window's hide level; it shows while
    // the level is 0 or below. The first Show starts the window's thread.
    virtual void Show();
    virtual void Hide();
    virtual void Minimize(bool minimize);
    bool IsHidden() const;
    bool IsMinimized() const;

    BRect Frame() const;
    BRect Bounds() const;
    status_t SetFlags(uint32 flags);

    // Adds a top view; the window owns it from then on. Runs its AttachedToWindow.
    void AddChild(BView* child, BView* sibling = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* CurrentFocus() const { return fFocus; }

private:
    friend class BView;

    void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
              uint32 workspace);
    void SetFocus(BView* view);   // from BView::MakeFocus
    void ForgetView(BView* view); // a view is leaving the window

    BView* fTop;
    BView* fFocus;
    mutable std::string titleCopy;
};

#endif
