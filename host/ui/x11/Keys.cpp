/*
 * Turns an X keysym and the Shift state into the key byte and modifiers of a platform key message,
 * with a switch for the named and keypad keys and an ASCII range for the rest.
 */
#include "Keys.h"

#include <InterfaceDefs.h>

#include <X11/keysym.h>

PlatformKey KeyForKeysym(xcb_keysym_t keysym, bool shift) {
    uint32 modifiers = shift ? B_SHIFT_KEY : 0;
    switch (keysym) {
    case XK_Tab:
        return {B_TAB, modifiers};
    case XK_ISO_Left_Tab: // Shift+Tab
    case XK_Left:
    case XK_KP_Left:
        return {B_TAB, B_SHIFT_KEY};
    case XK_Right:
    case XK_KP_Right:
        // Shift is dropped, so Shift+Right still moves the focus forward; passing modifiers on
        // would make it the backward move.
        return {B_TAB, 0};
    case XK_Up:
    case XK_KP_Up:
        return {B_UP_ARROW, modifiers};
    case XK_Down:
    case XK_KP_Down:
        return {B_DOWN_ARROW, modifiers};
    case XK_Return:
    case XK_KP_Enter:
        return {B_ENTER, modifiers};
    case XK_Escape:
        return {B_ESCAPE, modifiers};
    case XK_BackSpace:
        return {B_BACKSPACE, modifiers};
    case XK_KP_Add:
        return {'+', modifiers};
    case XK_KP_Subtract:
        return {'-', modifiers};
    case XK_KP_0:
        return {'0', modifiers};
    default:
        break;
    }
    // Latin-1 keysyms are their characters; the platform's key bytes are ASCII here.
    if (keysym >= 0x20 && keysym <= 0x7e)
        return {static_cast<int32>(keysym), modifiers};
    return {};
}
