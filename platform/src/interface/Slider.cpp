// Sliders. The thumb's centre travels along the bar from the minimum's end to the
// maximum's; a value's place there is a fraction of a pixel wherever the range has more
// values than the bar has pixels, so that every value has a point of its own and
// ValueForPoint gives it back.

#include "interface/Look.h"

#include <Message.h>
#include <Slider.h>
#include <Window.h>

#include <algorithm>
#include <cmath>

using namespace BPrivate;

namespace {

// The block thumb: across the bar and along it, from its centre.
constexpr float kThumbHalfAcross = 8;
// A BRect includes both its edges, so the thumb covers 4 + 1 + 4 = 9 pixels along the bar and 8 +
// 1 + 8 = 17 across it.
constexpr float kThumbHalfAlong = 4;
constexpr float kHashLength = 4; // a mark, beside the thumb with a pixel between

} // namespace

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
                 int32 minValue, int32 maxValue, thumb_style thumbType, uint32 resizingMode,
                 uint32 flags)
    : BSlider(frame, name, label, message, minValue, maxValue, B_HORIZONTAL, thumbType,
              resizingMode, flags) {}

// The maximum is never below the minimum: limits of 10 and 3 become 10 and 10. The std::clamp
// calls rely on this order.
BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
                 int32 minValue, int32 maxValue, orientation posture, thumb_style thumbType,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fMinimum(minValue),
      fMaximum(std::max(minValue, maxValue)), fKeyIncrement(1), fHashMarks(B_HASH_MARKS_NONE),
      fHashMarkCount(0), fBarThickness(6.0f), fThumbStyle(thumbType), fOrient(posture),
      fModificationMessage(nullptr), fLabelHeight(-1), fTracking(false), fValueAtPress(0),
      fGrabOffset(0) {
    // BControl starts at 0, which may lie outside the limits. Its own setter is used because
    // BSlider::SetValue would also work out thumb frames.
    BControl::SetValue(fMinimum);
}

// The slider owns the modification message.
BSlider::~BSlider() {
    delete fModificationMessage;
}

// Clamps first, so a value beyond a limit that the slider already stands at counts as no change
// and redraws nothing. No message is sent from here; callers decide whether to invoke.
void BSlider::SetValue(int32 value) {
    value = std::clamp(value, fMinimum, fMaximum);
    if (value == Value())
        return;
    // Only the thumb's old and new places and the bar between them change.
    BRect before = ThumbFrame();
    SetValueNoUpdate(value);
    Invalidate(before | ThumbFrame());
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
    // Compares after clamping, so an arrow key pressed at the end of the range sends nothing.
    if (Value() != old)
        Invoke();
}

// SetValue brings the value inside the new limits. The full redraw is still needed when the value
// stays the same, because its place moves: 5 is halfway along 0 to 10 but a quarter of the way
// along 0 to 20.
void BSlider::SetLimits(int32 minValue, int32 maxValue) {
    fMinimum = minValue;
    fMaximum = std::max(minValue, maxValue);
    SetValue(Value());
    Invalidate();
}

void BSlider::GetLimits(int32* minValue, int32* maxValue) const {
    if (minValue)
        *minValue = fMinimum;
    if (maxValue)
        *maxValue = fMaximum;
}

void BSlider::SetHashMarks(hash_mark_location where) {
    fHashMarks = where;
    Invalidate();
}

void BSlider::SetHashMarkCount(int32 count) {
    fHashMarkCount = count;
    Invalidate();
}

void BSlider::SetBarThickness(float thickness) {
    fBarThickness = thickness;
    Invalidate();
}

// Takes ownership of the message and deletes the one before. Setting the same message again must
// not free it, hence the comparison.
void BSlider::SetModificationMessage(BMessage* message) {
    if (message != fModificationMessage)
        delete fModificationMessage;
    fModificationMessage = message;
}

// A height of -1 means not measured; the next call of LabelHeight measures the new text.
void BSlider::SetLabel(const char* label) {
    fLabelHeight = -1;
    BControl::SetLabel(label);
}

void BSlider::SetFont(const BFont* font, uint32 mask) {
    fLabelHeight = -1;
    BControl::SetFont(font, mask);
    // The whole view is redrawn because a label of another height also shifts the bar and the
    // thumb.
    Invalidate();
}

// Measured once and kept until the label or font changes, since nearly all the geometry asks for
// it through Travel. An empty label is stored as 0, which counts as measured. The sum is rounded
// up to whole rows: 9.3 + 2.4 gives 12.
float BSlider::LabelHeight() const {
    if (fLabelHeight >= 0)
        return fLabelHeight;
    fLabelHeight = 0;
    if (*Label()) {
        BFont font;
        GetFont(&font);
        font_height h;
        font.GetHeight(&h);
        fLabelHeight = std::ceil(h.ascent + h.descent);
    }
    return fLabelHeight;
}

// All the other geometry starts from these three numbers: the thumb centre's two end positions and
// the bar's fixed line across. Horizontally, bounds from 0 to 200 and a label 12 high give ends 5
// and 195 and across 12 + 1 + 8 + 1 = 22. Vertically the minimum is at the bottom, so minimumEnd
// is the larger number: a bottom of 101 gives 96, and the top moves from 17 to 18 to make the
// length an even 78. In a view too small for any travel both ends coincide.
void BSlider::Travel(float* minimumEnd, float* maximumEnd, float* across) const {
    BRect b = Bounds();
    float label = LabelHeight();
    float gap = label > 0 ? 1 : 0;
    if (fOrient == B_VERTICAL) {
        // The thumb stays inside the bounds: below the label, above the bottom edge.
        float top = label + gap + kThumbHalfAlong;
        float bottom = b.bottom - kThumbHalfAlong - 1;
        // An even length puts the middle value on a whole pixel.
        if (std::fmod(bottom - top, 2.0f) != 0)
            top += 1;
        *minimumEnd = bottom;
        *maximumEnd = std::min(top, bottom);
        *across = std::floor((b.left + b.right) / 2);
    } else {
        *minimumEnd = b.left + kThumbHalfAlong + 1;
        *maximumEnd = std::max(*minimumEnd, b.right - kThumbHalfAlong - 1);
        *across = std::floor(label + gap + kThumbHalfAcross + 1);
    }
}

// Left unrounded so that ValueForPoint can recover the value. With ends 5 and 195 and limits 0 to
// 10, value 3 lies at 5 + 0.3 * 190 = 62. In a vertical slider the second term is negative, so
// larger values lie higher up.
float BSlider::PositionForValue(int32 value) const {
    float minimumEnd, maximumEnd, across;
    Travel(&minimumEnd, &maximumEnd, &across);
    // Equal limits would divide zero by zero below.
    if (fMaximum == fMinimum)
        return minimumEnd;
    double fraction = static_cast<double>(std::clamp(value, fMinimum, fMaximum) - fMinimum) /
                      static_cast<double>(fMaximum - fMinimum);
    return static_cast<float>(minimumEnd + fraction * (maximumEnd - minimumEnd));
}

BPoint BSlider::PointForValue(int32 value) const {
    float minimumEnd, maximumEnd, across;
    Travel(&minimumEnd, &maximumEnd, &across);
    float along = PositionForValue(value);
    return fOrient == B_VERTICAL ? BPoint(across, along) : BPoint(along, across);
}

// The inverse of PositionForValue: with ends 5 and 195 and limits 0 to 10, x = 62 gives 57 / 190 =
// 0.3 and so 3. Points past an end are clamped after rounding: x = 300 works out at about 15.5 and
// gives 10.
int32 BSlider::ValueForPoint(BPoint point) const {
    float minimumEnd, maximumEnd, across;
    Travel(&minimumEnd, &maximumEnd, &across);
    // Without any travel there is no distance to divide by.
    if (maximumEnd == minimumEnd)
        return fMinimum;
    double along = fOrient == B_VERTICAL ? point.y : point.x;
    double fraction = (along - minimumEnd) / (maximumEnd - minimumEnd);
    double value = fMinimum + fraction * (static_cast<double>(fMaximum) - fMinimum);
    return static_cast<int32>(
        std::clamp(std::lround(value), static_cast<long>(fMinimum), static_cast<long>(fMaximum)));
}

// The thickness is rounded to whole pixels and is at least 1. With across at 22, a thickness of 6
// covers 20 to 25; an even thickness has its extra pixel on the far side of the line.
BRect BSlider::BarFrame() const {
    float minimumEnd, maximumEnd, across;
    Travel(&minimumEnd, &maximumEnd, &across);
    float thickness = std::max(1.0f, std::round(fBarThickness));
    float first = across - std::floor((thickness - 1) / 2);
    if (fOrient == B_VERTICAL)
        return BRect(first, maximumEnd, first + thickness - 1, minimumEnd);
    return BRect(minimumEnd, first, maximumEnd, first + thickness - 1);
}

// The centre is rounded here so that the box lies on whole pixels; the position it comes from may
// be fractional.
BRect BSlider::ThumbFrame() const {
    float minimumEnd, maximumEnd, across;
    Travel(&minimumEnd, &maximumEnd, &across);
    float centre = std::round(PositionForValue(Value()));
    if (fOrient == B_VERTICAL)
        return BRect(across - kThumbHalfAcross, centre - kThumbHalfAlong, across + kThumbHalfAcross,
                     centre + kThumbHalfAlong);
    return BRect(centre - kThumbHalfAlong, across - kThumbHalfAcross, centre + kThumbHalfAlong,
                 across + kThumbHalfAcross);
}

// Sends the modification message only when the clamped value really changed, so moving the pointer
// within one value's stretch stays silent. The control's own message waits for MouseUp.
void BSlider::TrackTo(int32 value) {
    int32 old = Value();
    SetValue(value);
    if (Value() != old && fModificationMessage)
        Invoke(fModificationMessage);
}

// A press on the thumb starts a drag without changing the value, a press elsewhere on the bar
// brings the thumb there and drags on from it, and any other press only takes the focus.
void BSlider::MouseDown(BPoint where) {
    if (Flags() & B_NAVIGABLE)
        MakeFocus(true);
    float minimumEnd, maximumEnd, across;
    Travel(&minimumEnd, &maximumEnd, &across);
    BRect thumb = ThumbFrame();
    bool vertical = fOrient == B_VERTICAL;
    float along = vertical ? where.y : where.x;
    // MouseUp compares with this to decide whether to invoke.
    fValueAtPress = Value();
    // With the thumb's centre at 62, a press at 65 stores -3. MouseMoved adds that to each later
    // point, so a pointer still at 65 counts as 62 and the thumb does not jump.
    if (thumb.Contains(where)) {
        // The thumb keeps its place under the pointer.
        fGrabOffset = PositionForValue(Value()) - along;
        fTracking = true;
        return;
    }
    // The bar, as wide as the thumb and as long as the thumb travels.
    BRect bar = vertical ? BRect(thumb.left, maximumEnd - kThumbHalfAlong, thumb.right,
                                 minimumEnd + kThumbHalfAlong)
                         : BRect(minimumEnd - kThumbHalfAlong, thumb.top,
                                 maximumEnd + kThumbHalfAlong, thumb.bottom);
    if (!bar.Contains(where))
        return;
    // Here the centre itself goes to the pointer.
    fGrabOffset = 0;
    fTracking = true;
    TrackTo(ValueForPoint(where));
}

void BSlider::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (!fTracking)
        return;
    BPoint at = fOrient == B_VERTICAL ? BPoint(where.x, where.y + fGrabOffset)
                                      : BPoint(where.x + fGrabOffset, where.y);
    TrackTo(ValueForPoint(at));
}

// The release point counts as a last move, which must come before fTracking is cleared or
// MouseMoved would ignore it. The control's message goes out once per drag; a thumb brought back
// to its starting value sends none, even if modification messages went out on the way.
void BSlider::MouseUp(BPoint where) {
    if (!fTracking)
        return;
    MouseMoved(where, B_INSIDE_VIEW, nullptr);
    fTracking = false;
    if (Value() != fValueAtPress)
        Invoke();
}

void BSlider::MessageReceived(BMessage* message) {
    if (!message || message->what != B_MOUSE_WHEEL_CHANGED) {
        BControl::MessageReceived(message);
        return;
    }
    if (fTracking)
        return; // a drag holds the thumb
    float dx = 0, dy = 0;
    message->FindFloat("be:wheel_delta_x", &dx);
    message->FindFloat("be:wheel_delta_y", &dy);
    // A wheel turned away from the user (up) gives a negative delta.
    auto notches = static_cast<int32>(std::lround(dx - dy));
    if (notches == 0)
        return;
    int32 old = Value();
    SetValue(old + notches * fKeyIncrement);
    if (Value() != old)
        Invoke();
}

// Only the label is checked against the update rectangle. The thumb comes last because it covers
// part of the bar.
void BSlider::Draw(BRect updateRect) {
    if (*Label() &&
        updateRect.Intersects(BRect(Bounds().left, 0, Bounds().right, LabelHeight() - 1))) {
        DrawText();
        DrawFocusMark();
    }
    DrawHashMarks();
    DrawBar();
    DrawThumb();
}

// Text and focus underline share this place so that they line up. A vertical slider centres the
// label on the middle of the bar's pixel, hence the half: across 20 and width 30 give 5.5, rounded
// to 6.
void BSlider::LabelPlace(float* left, float* width, float* baseline) const {
    float minimumEnd, maximumEnd, across;
    Travel(&minimumEnd, &maximumEnd, &across);
    BFont font;
    GetFont(&font);
    font_height h;
    font.GetHeight(&h);
    *width = font.StringWidth(Label());
    *left = fOrient == B_VERTICAL ? std::round(across + 0.5f - *width / 2) : 0;
    *baseline = std::ceil(h.ascent) - 1;
}

void BSlider::DrawText() {
    if (!*Label())
        return;
    float x, width, baseline;
    LabelPlace(&x, &width, &baseline);
    SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
    DrawString(Label(), BPoint(x, baseline));
}

void BSlider::DrawFocusMark() {
    if (!*Label() || !IsFocus())
        return;
    float x, width, baseline;
    LabelPlace(&x, &width, &baseline);
    SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
    // Two rows below the baseline, but never under the label's last row, which is as far as the
    // label's part of Draw reaches.
    float under = std::min(LabelHeight() - 1, baseline + 2);
    StrokeLine(BPoint(x, under), BPoint(x + std::ceil(width) - 1, under));
}

void BSlider::DrawHashMarks() {
    // Fewer than two marks would make the divisor below zero or negative.
    if (fHashMarkCount < 2 || fHashMarks == B_HASH_MARKS_NONE)
        return;
    float minimumEnd, maximumEnd, across;
    Travel(&minimumEnd, &maximumEnd, &across);
    BRect thumb = ThumbFrame();
    SetHighColor(kLookDark);
    for (int32 i = 0; i < fHashMarkCount; i++) {
        // Counted from the maximum's end: three marks between 5 and 195 fall at 195, 100 and 5.
        float at = std::round(maximumEnd + (minimumEnd - maximumEnd) * static_cast<float>(i) /
                                               static_cast<float>(fHashMarkCount - 1));
        // The two sides are separate bits, so both may be drawn.
        if (fOrient == B_VERTICAL) {
            if (fHashMarks & B_HASH_MARKS_LEFT)
                StrokeLine(BPoint(thumb.left - 1 - kHashLength, at), BPoint(thumb.left - 2, at));
            if (fHashMarks & B_HASH_MARKS_RIGHT)
                StrokeLine(BPoint(thumb.right + 2, at), BPoint(thumb.right + 1 + kHashLength, at));
        } else {
            if (fHashMarks & B_HASH_MARKS_TOP)
                StrokeLine(BPoint(at, thumb.top - 1 - kHashLength), BPoint(at, thumb.top - 2));
            if (fHashMarks & B_HASH_MARKS_BOTTOM)
                StrokeLine(BPoint(at, thumb.bottom + 2),
                           BPoint(at, thumb.bottom + 1 + kHashLength));
        }
    }
}

void BSlider::DrawBar() {
    BRect bar = BarFrame();
    // The edge lies one pixel outside the bar. Dark above and left with white below and right
    // makes it look sunken, the reverse of DrawRaisedBox.
    BRect groove = bar.InsetByCopy(-1, -1);
    SetHighColor(kLookDark);
    StrokeLine(groove.LeftBottom(), groove.LeftTop());
    StrokeLine(groove.LeftTop(), groove.RightTop());
    SetHighColor(kLookWhite);
    StrokeLine(BPoint(groove.left + 1, groove.bottom), groove.RightBottom());
    StrokeLine(groove.RightBottom(), BPoint(groove.right, groove.top + 1));
    SetHighColor(kLookShadow);
    FillRect(bar);
    SetHighColor(ui_color(B_CONTROL_HIGHLIGHT_COLOR));
    // Rounded as in ThumbFrame, so the filled part, which starts at the minimum's end, stops
    // beneath the thumb's centre.
    float centre = std::round(PositionForValue(Value()));
    if (fOrient == B_VERTICAL)
        FillRect(BRect(bar.left, centre, bar.right, bar.bottom));
    else
        FillRect(BRect(bar.left, bar.top, centre, bar.bottom));
}

void BSlider::DrawThumb() {
    BRect thumb = ThumbFrame();
    float centre = std::round(PositionForValue(Value()));
    DrawRaisedBox(this, thumb, kLookLight);
    // The thumb's line shows the focus too, which matters for a slider without a label, as it has
    // no underline.
    SetHighColor(IsFocus() ? ui_color(B_KEYBOARD_NAVIGATION_COLOR) : kLookDark);
    if (fOrient == B_VERTICAL)
        StrokeLine(BPoint(thumb.left + 3, centre), BPoint(thumb.right - 3, centre));
    else
        StrokeLine(BPoint(centre, thumb.top + 3), BPoint(centre, thumb.bottom - 3));
}
