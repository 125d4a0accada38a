// A push button: invokes its message when the user presses it (a click that is let go
// over it, or space or return while it has the focus). The default button of a window,
// which Enter presses, wears a heavier frame.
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
    // The window's thread: the button as it looks, pressed while the mouse holds it.
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;

    // Makes the button its window's default button (or no longer).
    virtual void MakeDefault(bool flag);
    bool IsDefault() const;

private:
    friend struct BPrivate::DesktopAccess;

    // The window's thread: the user clicks the button, as the desktop delivers it.
    void UserPress();
    void SetPressed(bool pressed);

    bool fTracking;
    bool fPressed;
};

#endif
