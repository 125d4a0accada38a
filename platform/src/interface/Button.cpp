#include <Button.h>

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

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
