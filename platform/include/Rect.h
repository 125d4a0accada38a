// A rectangle of four floats. Width is right - left, height bottom - top: a rectangle
// from 0 to 275 covers 276 pixel columns, as on the platform.
#ifndef _RECT_H
#define _RECT_H

class BRect {
public:
    // An invalid rectangle (right < left).
    constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }

    // Moves the rectangle so that its left-top corner lies at x, y; size unchanged.
    void OffsetTo(float x, float y) {
        right = x + Width();
        bottom = y + Height();
        left = x;
        top = y;
    }
    void OffsetBy(float dx, float dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    BRect OffsetToCopy(float x, float y) const {
        BRect copy = *this;
        copy.OffsetTo(x, y);
        return copy;
    }

    bool operator==(const BRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const BRect& o) const { return !(*this == o); }

    float left;
    float top;
    float right;
    float bottom;
};

#endif
