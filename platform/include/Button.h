// A push button: invokes its message when the user presses it.
#ifndef _BUTTON_H
#define _BUTTON_H

#include <Control.h>

namespace BPrivate {
struct DesktopAccess;
}

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    // The window's thread: space or return presses a focused button.
    void KeyDown(const char* bytes, int32 numBytes) override;

private:
    friend struct BPrivate::DesktopAccess;

    // The window's thread: the user clicks the button, as the desktop delivers it.
    void UserPress();
};

#endif
