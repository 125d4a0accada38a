// A rectangle of four floats. Width is right - left, height bottom - top: a rectangle
// from 0 to 275 covers 276 pixel columns, as on the platform.
#ifndef _RECT_H
#define _RECT_H

#include <Point.h>

class BRect {
public:
    // An invalid rectangle (right < left).
    constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

    void Set(float l, float t, float r, float b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool IsValid() const { return left <= right && top <= bottom; }
    BPoint LeftTop() const { return BPoint(left, top); }
    BPoint RightBottom() const { return BPoint(right, bottom); }

    // Moves the rectangle so that its left-top corner lies at the point; size unchanged.
    void OffsetTo(BPoint point) { OffsetTo(point.x, point.y); }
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
    bool Contains(BPoint p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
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
