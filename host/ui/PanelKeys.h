// The panel's own keys, the same in both front ends: each front end turns its native
// key into the platform's key byte and asks here what the panel does with it. Keys
// without an action of the panel's go on to the window (or the command's hooks).
#ifndef EQHOST_UI_PANEL_KEYS_H
#define EQHOST_UI_PANEL_KEYS_H

#include <SupportDefs.h>

enum class PanelAction {
    None,
    DragUp,     // the focused slider's thumb dragged by 1
    DragDown,   // and by -1
    DragToZero, // to 0
    About,      // the About alert opened
    Close,      // the close box clicked
};

// What the panel does with a key byte (B_ESCAPE, '+' ...); values outside a byte have
// no action.
PanelAction PanelActionForKey(int32 byte);

#endif
