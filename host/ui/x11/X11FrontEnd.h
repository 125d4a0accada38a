// The X11 front end of the desktop: every live platform window that is not hidden is
// one X top-level window showing the window's snapshot; a person's mouse and keys in
// those windows go to the platform windows as the display server's messages. It
// wakes only on X events and on the desktop's changes (no timer), so an idle panel
// costs no CPU. One thread runs it; Stop and Wake may be called from any thread.
#ifndef EQHOST_X11_FRONT_END_H
#define EQHOST_X11_FRONT_END_H

#include "Keys.h"
#include "XDisplay.h"
#include "XTopLevel.h"

#include <Desktop.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

struct Waker;

class X11FrontEnd {
public:
    struct Hooks {
        // A key pressed in a platform window; true when the hook used it, else it goes
        // to the window.
        std::function<bool(int32 window, PlatformKey key)> key;
        // The window manager's close of a window (WM_DELETE_WINDOW); true when the
        // hook closed it, else the window's close box, or an alert's last button.
        std::function<bool(int32 window)> close;
        // Asked after each change; true ends Run.
        std::function<bool()> done;
    };

    enum class End { Stopped, Done, DisplayLost };

    X11FrontEnd(XDisplay& display, Hooks hooks);
    // Stops listening to the desktop and takes the X windows down.
    ~X11FrontEnd();
    X11FrontEnd(const X11FrontEnd&) = delete;
    X11FrontEnd& operator=(const X11FrontEnd&) = delete;

    End Run();
    void Stop();
    // Makes Run look at the desktop and ask the hooks again.
    void Wake();
    // The eventfd that wakes Run (for a signal handler's write).
    int WakeFd() const;
    // X windows made so far, any thread.
    long WindowsMade() const { return windowsMade.load(); }

private:
    struct Shown {
        std::unique_ptr<XTopLevel> window;
        desktop::Pixels pixels; // the latest snapshot of the platform window
        size_t shows = 0;       // Show calls seen: a new one brings the window forward
        bool alert = false;
        bool exposed = true;
    };

    void Refresh();
    void Handle(xcb_generic_event_t* event);
    void OnKey(const xcb_key_press_event_t& event);
    void OnButton(xcb_window_t window, uint32 what, int x, int y, uint16_t state);
    void OnWheel(xcb_window_t window, int button, int x, int y);
    void OnDestroyed(xcb_window_t window);
    void OnClose(xcb_window_t window);
    void ClosePlatformWindow(int32 window);
    int32 PlatformWindow(xcb_window_t window) const;

    XDisplay& display;
    Hooks hooks;
    double scale;
    // The desktop's change listener holds it too: the eventfd outlives the front end as
    // long as a listener call may still hold it.
    std::shared_ptr<Waker> waker;
    std::atomic<bool> stop{false};
    std::map<int32, Shown> shown;
    std::atomic<long> windowsMade{0};
};

#endif
