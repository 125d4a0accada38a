#include <Message.h>
#include <Slider.h>

#include <algorithm>

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
                 int32 minValue, int32 maxValue, thumb_style thumbType, uint32 resizingMode,
                 uint32 flags)
    : BSlider(frame, name, label, message, minValue, maxValue, B_HORIZONTAL, thumbType,
              resizingMode, flags) {}

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
                 int32 minValue, int32 maxValue, orientation posture, thumb_style thumbType,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fMinimum(minValue),
      fMaximum(std::max(minValue, maxValue)), fKeyIncrement(1), fHashMarks(B_HASH_MARKS_NONE),
      fHashMarkCount(0), fBarThickness(6.0f), fThumbStyle(thumbType), fOrient(posture),
      fModificationMessage(nullptr) {
    BControl::SetValue(fMinimum);
}

BSlider::~BSlider() {
    delete fModificationMessage;
}

void BSlider::SetValue(int32 value) {
    BControl::SetValue(std::clamp(value, fMinimum, fMaximum));
}

void BSlider::KeyDown(const char* bytes, int32 numBytes) {
    if (!bytes || numBytes < 1)
        return;
    int32 old = Value();
    switch (bytes[0]) {
    case B_UP_ARROW:
    case B_RIGHT_ARROW:
        SetValue(old + fKeyIncrement);
        break;
    case B_DOWN_ARROW:
    case B_LEFT_ARROW:
        SetValue(old - fKeyIncrement);
        break;
    case B_HOME:
        SetValue(fMinimum);
        break;
    case B_END:
        SetValue(fMaximum);
        break;
    default:
        BControl::KeyDown(bytes, numBytes);
        return;
    }
    if (Value() != old)
        Invoke();
}

void BSlider::SetLimits(int32 minValue, int32 maxValue) {
    fMinimum = minValue;
    fMaximum = std::max(minValue, maxValue);
    SetValue(Value());
}

void BSlider::GetLimits(int32* minValue, int32* maxValue) const {
    if (minValue)
        *minValue = fMinimum;
    if (maxValue)
        *maxValue = fMaximum;
}

void BSlider::SetModificationMessage(BMessage* message) {
    if (message != fModificationMessage)
        delete fModificationMessage;
    fModificationMessage = message;
}

void BSlider::UserDrag(int32 value) {
    int32 old = Value();
    SetValue(value);
    if (Value() == old)
        return;
    if (fModificationMessage)
        Invoke(fModificationMessage);
    Invoke();
}
