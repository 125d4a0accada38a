// The desktop: the display server's side of the windows, the side a user touches.
// Tests and the terminal front end use it to see the live windows and their views
// and to act as a user would; every action is delivered in the window's own thread,
// as the real display server does. An add-on never calls any of this: the header is
// the stand-in's own, reachable only by targets that link platform_desktop.
//
// Windows and views are named by ids that stay safe after the window has gone; an
// action on a window that has gone returns false. Call it from threads other than
// the windows' own: an action waits for the window's thread.
#ifndef _DESKTOP_H
#define _DESKTOP_H

#include <InterfaceDefs.h>
#include <OS.h>
#include <Rect.h>

#include <string>
#include <vector>

namespace desktop {

struct WindowInfo {
    int32 id;
    std::string title;
    BRect frame;
    window_look look;
    window_feel feel;
    uint32 flags;
    uint32 workspaces;
    bool hidden;
    bool minimized;
};

struct ViewInfo {
    int32 id;
    int32 parent; // 0 for a top view of the window
    int32 depth;  // 0 for a top view
    std::string name;
    BRect frame; // in the parent's coordinates
    uint32 resizingMode;
    uint32 flags;
    rgb_color viewColor;
    bool focus;
    bool isSlider;
};

struct SliderInfo {
    int32 id;
    std::string name;
    std::string label;
    BRect frame;
    uint32 resizingMode;
    uint32 flags;
    int32 value;
    int32 minimum;
    int32 maximum;
    orientation posture;
    int32 thumbStyle; // thumb_style
    int32 hashMarks;  // hash_mark_location
    int32 hashMarkCount;
    float barThickness;
    int32 keyIncrement;
    bool hasModificationMessage;
    bool focus;
};

// A run of an alert's text: the characters from offset on, in one font and colour.
struct TextRunInfo {
    int32 offset;
    int32 length;
    std::string family;
    std::string style;
    float size;
    uint16 face;
    rgb_color color;
};

struct AlertInfo {
    int32 id;
    std::string text;
    std::vector<TextRunInfo> runs;
    std::vector<std::string> buttons;
    int32 type;        // alert_type
    int32 buttonWidth; // button_width
    bool stylable;
    int32 selectionStart;
    int32 selectionEnd;
};

// What a window was asked to do, in order (Show, Hide and Minimize calls).
enum class WindowCall { Show, Hide, Minimize, Unminimize };

// The windows on screen: shown at least once and not yet quitting, oldest first.
std::vector<WindowInfo> Windows();
bool GetWindow(int32 window, WindowInfo* info);
// The windows whose title is exactly the one given.
std::vector<WindowInfo> WindowsTitled(const std::string& title);

// The window's views, depth first in child order.
std::vector<ViewInfo> Views(int32 window);
// The window's sliders, depth first in child order.
std::vector<SliderInfo> Sliders(int32 window);
bool FindSlider(int32 window, const std::string& label, SliderInfo* info);
// The Show, Hide and Minimize calls the window has received since it was built.
std::vector<WindowCall> Calls(int32 window);

// User actions, each delivered in the window's thread. They return once the window
// has taken the action and handled every message it caused (false when the window
// has gone, or did not answer within a few seconds).
bool DragSlider(int32 window, int32 slider, int32 value);
bool Focus(int32 window, int32 view);
bool PressKey(int32 window, char key); // to the focused view, e.g. B_UP_ARROW
// The alerts on screen, oldest first; what one shows.
std::vector<int32> Alerts();
bool GetAlert(int32 window, AlertInfo* info);
// Presses the alert's button (0 is the first), in the alert's thread; returns once the
// press was delivered (the alert then goes away by itself).
bool PressAlertButton(int32 window, int32 index);

// Sends the window a quit request as its close box does; returns at once. False when
// the window is gone or has no close box.
bool ClickCloseBox(int32 window);
// Waits until the window has handled everything queued for it so far.
bool Sync(int32 window);
// Waits (bounded) until no window with this title is on screen.
bool WaitForNoWindowTitled(const std::string& title, bigtime_t timeout = 10000000);

// The main screen's frame, 0, 0, 1023, 767 unless a test sets another.
BRect ScreenFrame();
void SetScreenFrame(BRect frame);

} // namespace desktop

#endif
