// The desktop as a test drives it: what a user does to a window, found by its title or
// a slider's label, and waits until the windows have caught up. The front ends need
// none of this (Desktop.h holds what they use); every action is delivered in the
// window's own thread and returns once the window has handled it.
#ifndef _DESKTOP_ROBOT_H
#define _DESKTOP_ROBOT_H

#include <Desktop.h>

#include <string>
#include <vector>

namespace desktop {

// The windows whose title is exactly the one given.
std::vector<WindowInfo> WindowsTitled(const std::string& title);
bool FindSlider(int32 window, const std::string& label, SliderInfo* info);

// A drag of the slider's thumb as a person's goes, through the window's own handling
// of input messages: mouse down on it, a move, up at the point for the value. Returns
// once the window has handled it and every message it caused (false when the window
// has gone, or did not answer within a few seconds).
bool DragSlider(int32 window, int32 slider, int32 value);

// Waits until the window has handled everything queued for it so far and, while a
// front end watches, drawn what that changed.
bool Sync(int32 window);
// Waits (bounded) until no window with this title is on screen.
bool WaitForNoWindowTitled(const std::string& title, bigtime_t timeout = 10000000);

} // namespace desktop

#endif
