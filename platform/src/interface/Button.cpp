// Buttons: a raised face with the label centred; a default button has a dark frame
// around it, inside its frame, so that the label needs the same room either way.

#include "interface/Look.h"

#include <Button.h>
#include <Window.h>

#include <cmath>

using namespace BPrivate;

// Mouse and keyboard input meet in UserPress, which invokes the control. MouseDown starts
// tracking, MouseMoved keeps the face down only while the pointer is inside the bounds, and
// MouseUp presses if the release lands there. fTracking decides whether moves and releases count;
// fPressed only picks the face that Draw paints. Which button is the default is kept by the
// window, not here.
BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fTracking(false),
      fPressed(false) {}

BButton::~BButton() = default;

void BButton::KeyDown(const char* bytes, int32 numBytes) {
    if (bytes && numBytes > 0 && (bytes[0] == B_SPACE || bytes[0] == B_RETURN))
        UserPress();
    else
        BControl::KeyDown(bytes, numBytes);
}

void BButton::UserPress() {
    Invoke();
}

// Has an effect only once the button is in a window, so add it first. Clearing the flag leaves
// another button's default standing.
void BButton::MakeDefault(bool flag) {
    BWindow* window = Window();
    if (!window)
        return;
    if (flag)
        window->SetDefaultButton(this);
    else if (window->DefaultButton() == this)
        window->SetDefaultButton(nullptr);
}

bool BButton::IsDefault() const {
    return Window() && Window()->DefaultButton() == this;
}

// MouseMoved calls this on every tracked move; only a change of state costs a redraw.
void BButton::SetPressed(bool pressed) {
    if (pressed == fPressed)
        return;
    fPressed = pressed;
    Invalidate();
}

void BButton::MouseDown(BPoint) {
    fTracking = true;
    SetPressed(true);
}

void BButton::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (fTracking)
        SetPressed(Bounds().Contains(where));
}

void BButton::MouseUp(BPoint where) {
    if (!fTracking)
        return;
    // Tracking and the pressed face are reset before UserPress, so whatever the invocation sets
    // off finds the button at rest.
    fTracking = false;
    SetPressed(false);
    if (Bounds().Contains(where))
        UserPress();
}

void BButton::Draw(BRect) {
    BRect r = Bounds();
    if (IsDefault()) {
        // The default button's heavier frame: two dark pixels, a light one inside.
        SetHighColor(kLookBorder);
        StrokeRect(r);
        StrokeRect(r.InsetByCopy(1, 1));
        r.InsetBy(2, 2);
    }
    if (fPressed) {
        SetHighColor(kLookShadow);
        FillRect(r.InsetByCopy(1, 1));
        SetHighColor(kLookBorder);
        StrokeRect(r);
    } else {
        DrawRaisedBox(this, r, kLookLight);
    }

    BFont font;
    GetFont(&font);
    font_height h;
    font.GetHeight(&h);
    float width = font.StringWidth(Label());
    BRect b = Bounds();
    // The right edge is itself a pixel, hence the 1: bounds 0 to 75 and a label 40 wide give (76 -
    // 40) / 2 = 18.
    float x = std::round((b.left + b.right + 1 - width) / 2);
    // The line's middle on the button's middle.
    float baseline = std::round((b.top + b.bottom + 1 + h.ascent - h.descent) / 2) - 1;
    SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
    DrawString(Label(), BPoint(x, baseline));
    if (IsFocus() && !IsDefault()) {
        SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
        StrokeLine(BPoint(x, baseline + 2), BPoint(x + std::ceil(width) - 1, baseline + 2));
    }
}
