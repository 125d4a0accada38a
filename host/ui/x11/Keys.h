// What an X key press means on the platform: the key byte a B_KEY_DOWN carries and
// its modifiers. Left and Right are the kit's focus moves (Tab and Shift+Tab), as the
// terminal front end delivers them too.
#ifndef EQHOST_X11_KEYS_H
#define EQHOST_X11_KEYS_H

#include <SupportDefs.h>

#include <xcb/xcb.h>

struct PlatformKey {
    int32 byte = 0; // 0: no key of the platform's
    uint32 modifiers = 0;
};

PlatformKey KeyForKeysym(xcb_keysym_t keysym, bool shift);

#endif
