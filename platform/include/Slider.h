// A control whose value lies between a minimum and a maximum, moved by dragging its
// thumb or by the arrow keys (one key increment per press). It invokes its message
// when the user has changed the value: at the end of a drag, or at each key step.
//
// It draws its label at the top, the bar below it (the minimum at the bottom of a
// vertical one, at the left of a horizontal one), hash marks beside the bar, the thumb
// where the value puts it, and a focus mark when it has the focus. A press on the
// thumb drags it; a press on the bar beside the thumb moves the thumb there first.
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
    void SetLabel(const char* label) override;
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;
    // The window's thread: the arrow keys move the value by the key increment (up and
    // right raise it) and invoke the message when it changed.
    void KeyDown(const char* bytes, int32 numBytes) override;
    // The window's thread: the slider as it looks, drawn in parts in this order: the
    // label and its focus mark (only when the update reaches the label's band), the
    // hash marks, the bar, the thumb.
    void Draw(BRect updateRect) override;
    // The window's thread, from Draw; a subclass may draw a part its own way. The
    // label, centred over a vertical bar, at the left of a horizontal one.
    virtual void DrawText();
    // The focus's line under the label, when the slider has the focus and a label.
    virtual void DrawFocusMark();
    // The marks beside the thumb's path, evenly along its travel.
    virtual void DrawHashMarks();
    // The groove, shaded at the top and left and lit at the bottom and right, and the
    // bar inside it, filled from the minimum to the thumb.
    virtual void DrawBar();
    // A raised block with a grip line across, in the focus colour when the slider has
    // the focus.
    virtual void DrawThumb();
    // The window's thread: a press takes the focus and, on the thumb or the bar, starts
    // a drag; the value follows the pointer along the bar (the modification message
    // at each change) until the button goes up, which invokes the message when the
    // value differs from the one at the press.
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    // The window's thread: the mouse wheel over the slider (B_MOUSE_WHEEL_CHANGED)
    // steps the value by the key increment a notch (up and right raise it) and invokes
    // the message when it changed; other messages go to BControl.
    void MessageReceived(BMessage* message) override;

    // In the slider's coordinates: the bar (its length is the thumb centre's travel,
    // from the minimum's place to the maximum's), the thumb where the value puts it,
    // and the value a point on the bar stands for (held at the limits).
    BRect BarFrame() const;
    BRect ThumbFrame() const;
    int32 ValueForPoint(BPoint point) const;

    void SetLimits(int32 minimum, int32 maximum);
    void GetLimits(int32* minimum, int32* maximum) const;
    void SetKeyIncrementValue(int32 increment) { fKeyIncrement = increment; }
    int32 KeyIncrementValue() const { return fKeyIncrement; }
    void SetHashMarks(hash_mark_location where);
    hash_mark_location HashMarks() const { return fHashMarks; }
    void SetHashMarkCount(int32 count);
    int32 HashMarkCount() const { return fHashMarkCount; }
    void SetBarThickness(float thickness);
    float BarThickness() const { return fBarThickness; }
    thumb_style Style() const { return fThumbStyle; }
    orientation Orientation() const { return fOrient; }
    // A message sent while the thumb is being dragged; the slider owns it. None by default.
    void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const { return fModificationMessage; }

private:
    friend struct BPrivate::DesktopAccess;

    // Where along the bar (y of a vertical slider, x of a horizontal one) the thumb's
    // centre lies for the value; fractions where pixels cannot resolve every value.
    float PositionForValue(int32 value) const;
    // The centre of the thumb for the value, in the slider's coordinates.
    BPoint PointForValue(int32 value) const;
    // The bar's ends along its length (first: the minimum's end) and its centre across.
    void Travel(float* minimumEnd, float* maximumEnd, float* across) const;
    float LabelHeight() const;
    // Where the label stands: its left end, its width and its baseline.
    void LabelPlace(float* left, float* width, float* baseline) const;
    // Changes the value for the user: redraws and sends the modification message.
    void TrackTo(int32 value);

    int32 fMinimum;
    int32 fMaximum;
    int32 fKeyIncrement;
    hash_mark_location fHashMarks;
    int32 fHashMarkCount;
    float fBarThickness;
    thumb_style fThumbStyle;
    orientation fOrient;
    BMessage* fModificationMessage;
    mutable float fLabelHeight; // measured once per label and font; below 0: not yet
    bool fTracking;
    int32 fValueAtPress;
    float fGrabOffset; // from the press to the thumb's centre, along the bar
};

#endif
