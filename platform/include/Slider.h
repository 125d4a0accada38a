// A control whose value lies between a minimum and a maximum, moved by dragging its
// thumb or by the arrow keys (one key increment per press). It invokes its message
// when the user has changed the value.
#ifndef _SLIDER_H
#define _SLIDER_H

#include <Control.h>

namespace BPrivate {
struct DesktopAccess;
}

enum hash_mark_location {
    B_HASH_MARKS_NONE = 0,
    B_HASH_MARKS_TOP = 1,
    B_HASH_MARKS_LEFT = 1,
    B_HASH_MARKS_BOTTOM = 2,
    B_HASH_MARKS_RIGHT = 2,
    B_HASH_MARKS_BOTH = 3,
};

enum thumb_style {
    B_BLOCK_THUMB,
    B_TRIANGLE_THUMB,
};

class BSlider : public BControl {
public:
    BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
            int32 maxValue, thumb_style thumbType = B_BLOCK_THUMB,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_NAVIGABLE | B_WILL_DRAW | B_FRAME_EVENTS);
    BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
            int32 maxValue, orientation posture, thumb_style thumbType = B_BLOCK_THUMB,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_NAVIGABLE | B_WILL_DRAW | B_FRAME_EVENTS);
    ~BSlider() override;

    // Clamps the value to the limits.
    void SetValue(int32 value) override;
    // The window's thread: the arrow keys move the value by the key increment (up and
    // right raise it) and invoke the message when it changed.
    void KeyDown(const char* bytes, int32 numBytes) override;

    void SetLimits(int32 minimum, int32 maximum);
    void GetLimits(int32* minimum, int32* maximum) const;
    void SetKeyIncrementValue(int32 increment) { fKeyIncrement = increment; }
    int32 KeyIncrementValue() const { return fKeyIncrement; }
    void SetHashMarks(hash_mark_location where) { fHashMarks = where; }
    hash_mark_location HashMarks() const { return fHashMarks; }
    void SetHashMarkCount(int32 count) { fHashMarkCount = count; }
    int32 HashMarkCount() const { return fHashMarkCount; }
    void SetBarThickness(float thickness) { fBarThickness = thickness; }
    float BarThickness() const { return fBarThickness; }
    thumb_style Style() const { return fThumbStyle; }
    orientation Orientation() const { return fOrient; }
    // A message sent while the thumb is being dragged; the slider owns it. None by default.
    void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const { return fModificationMessage; }

private:
    friend struct BPrivate::DesktopAccess;

    // The window's thread: the user drags the thumb to the value and lets go, as the
    // desktop delivers it; invokes the message when the value changed.
    void UserDrag(int32 value);

    int32 fMinimum;
    int32 fMaximum;
    int32 fKeyIncrement;
    hash_mark_location fHashMarks;
    int32 fHashMarkCount;
    float fBarThickness;
    thumb_style fThumbStyle;
    orientation fOrient;
    BMessage* fModificationMessage;
};

#endif
