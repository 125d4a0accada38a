// The desktop: the display server's side of the windows, the protocol a front end
// speaks to show them. The front ends use it to see the live windows, their views and
// their alerts and to hand them a person's input; every action is delivered in the
// window's own thread, as the real display server does. An add-on never calls any of
// this: the header is the stand-in's own, reachable only by targets that link
// platform_desktop. What only tests do, acting as a user and waiting for the windows
// (DesktopRobot.h), is apart.
//
// Windows and views are named by ids that stay safe after the window has gone; an
// action on a window that has gone returns false. Call it from threads other than
// the windows' own: an action waits for the window's thread.
//
// A front end shows the windows from their snapshots (what their views drew) and
// hands a person's mouse and keys to PostMouse and PostKey, which queue them as the
// platform's input messages for the window's own thread; the kit's views do the
// rest. It learns of every change from the change listener, so it never polls.
#ifndef _DESKTOP_H
#define _DESKTOP_H

#include <InterfaceDefs.h>
#include <OS.h>
#include <Rect.h>

#include <functional>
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
    BRect barFrame;   // the bar, in the window's coordinates
    BRect thumbFrame; // the thumb where the value puts it, in the window's coordinates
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

// The window's views, depth first in child order.
std::vector<ViewInfo> Views(int32 window);
// The window's sliders, depth first in child order.
std::vector<SliderInfo> Sliders(int32 window);
// The Show, Hide and Minimize calls the window has received since it was built.
std::vector<WindowCall> Calls(int32 window);

// User actions, each delivered in the window's thread. They return once the window
// has taken the action and handled every message it caused (false when the window
// has gone, or did not answer within a few seconds). PressKey goes the way a person's
// input goes, through the window's own handling of input messages: a key, handed to
// the window one message after the other in its thread.
bool Focus(int32 window, int32 view);
// A key to the window, e.g. B_UP_ARROW (false when no view has the focus, unless
// the key is B_TAB, which moves the focus).
bool PressKey(int32 window, char key, uint32 modifiers = 0);
// The alerts on screen, oldest first; what one shows.
std::vector<int32> Alerts();
bool GetAlert(int32 window, AlertInfo* info);
// Presses the alert's button (0 is the first), in the alert's thread; returns once the
// press was delivered (the alert then goes away by itself).
bool PressAlertButton(int32 window, int32 index);
// Presses the alert's default button, its last, as Enter or the window manager's close
// does; false when the window is no alert, has no button or has gone.
bool PressAlertDefaultButton(int32 window);

// Sends the window a quit request as its close box does; returns at once. False when
// the window is gone or has no close box.
bool ClickCloseBox(int32 window);

// The main screen's frame, 0, 0, 1023, 767 unless a test sets another.
BRect ScreenFrame();
void SetScreenFrame(BRect frame);

// What a window shows: 32-bit premultiplied ARGB pixels in native byte order (as
// cairo's CAIRO_FORMAT_ARGB32), row by row, stride bytes apart. A window whose frame
// is W wide and H high is round((W + 1) * scale) by round((H + 1) * scale) pixels.
// serial names the drawing: unique in the process, and greater with each complete
// drawing a window publishes.
struct Pixels {
    int32 width = 0, height = 0, stride = 0;
    std::vector<uint8> data;
    uint64 serial = 0;
};
// Copies the window's latest complete drawing; false when the window is gone or has
// not drawn yet. Pixels that already hold that drawing (the same serial) are left as
// they are, so a caller that keeps one Pixels per window copies only what is new.
// Without a change listener, windows draw only when asked: the snapshot then has the
// window draw what changed first (and waits for it).
bool Snapshot(int32 window, Pixels* out);

// Device pixels per platform pixel (1 at 96 dpi); every window draws itself again at
// the new scale. Values outside 0.25 to 8 are clamped.
void SetScale(double scale);
double Scale();

// Called, from any thread, after a window drew, or a window appeared, moved, was
// shown, hidden or minimized, or went. It must be quick and must not call into the
// desktop (a front end writes an eventfd and looks later). An empty one: none. While
// one is set, windows draw as soon as they change, in their own threads.
using ChangeListener = std::function<void()>;
void SetChangeListener(ChangeListener listener);

// Queue a person's input for the window's thread and return at once; false when the
// window has gone. where is in the window's coordinates (platform pixels, fractions
// allowed); what is B_MOUSE_DOWN, B_MOUSE_MOVED or B_MOUSE_UP; buttons are the ones
// held (B_PRIMARY_MOUSE_BUTTON ...), none for B_MOUSE_UP. A key is its byte as the
// kit names it: B_TAB, B_LEFT_ARROW ... B_DOWN_ARROW, B_ENTER, B_ESCAPE or a printable
// character; modifiers as B_SHIFT_KEY.
bool PostMouse(int32 window, uint32 what, BPoint where, uint32 buttons, uint32 modifiers = 0);
bool PostKey(int32 window, int32 byte, uint32 modifiers = 0);
// The mouse wheel turned with the pointer at where: B_MOUSE_WHEEL_CHANGED to the view
// under it, dx and dy in notches (negative dy: away from the user, "up").
bool PostWheel(int32 window, BPoint where, float dx, float dy);

// A person dragging the focused slider's thumb (mouse down on it, a move, up at the
// point for the value) until it reads value, or its value plus delta; held at its
// limits. They return once the window has handled the drag and what it caused; false
// when the window is gone or no slider has the focus.
bool DragFocusedSliderTo(int32 window, int32 value);
bool DragFocusedSliderBy(int32 window, int32 delta);

} // namespace desktop

#endif
