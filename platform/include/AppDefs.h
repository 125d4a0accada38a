// Message codes the application kit itself defines (four characters, as hex).
#ifndef _APP_DEFS_H
#define _APP_DEFS_H

#include <SupportDefs.h>

enum : uint32 {
    B_QUIT_REQUESTED = 0x5F515251,         // '_QRQ'
    B_KEY_DOWN = 0x5F4B5944,               // '_KYD'
    B_MOUSE_DOWN = 0x5F4D444E,             // '_MDN'
    B_MOUSE_MOVED = 0x5F4D4D56,            // '_MMV'
    B_MOUSE_UP = 0x5F4D5550,               // '_MUP'
    B_MOUSE_WHEEL_CHANGED = 0x5F4D5743,    // '_MWC'
    B_NO_REPLY = 0x5F4E5250,               // '_NRP'
    B_MESSAGE_NOT_UNDERSTOOD = 0x5F4D4E55, // '_MNU'
};

#endif
