// A rectangle of four floats. Width is right - left, height bottom - top. An integer
// coordinate names the centre of a pixel and a rectangle includes its right and bottom
// edges, as on the platform: a rectangle from 0 to 275 covers 276 pixel columns, so a
// window whose frame is 275 wide shows 276 columns of pixels.
#ifndef _RECT_H
#define _RECT_H

#include <Point.h>

#include <algorithm>

class BRect {
public:
    // An invalid rectangle (right < left).
    constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    // Valid when it covers at least one point: left <= right and top <= bottom.
    bool IsValid() const { return left <= right && top <= bottom; }

    BPoint LeftTop() const { return BPoint(left, top); }
    BPoint RightBottom() const { return BPoint(right, bottom); }
    BPoint LeftBottom() const { return BPoint(left, bottom); }
    BPoint RightTop() const { return BPoint(right, top); }

    void Set(float l, float t, float r, float b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    // Moves the rectangle so that its left-top corner lies at x, y; size unchanged.
    void OffsetTo(float x, float y) {
        right = x + Width();
        bottom = y + Height();
        left = x;
        top = y;
    }
    void OffsetTo(BPoint point) { OffsetTo(point.x, point.y); }
    void OffsetBy(float dx, float dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetBy(BPoint delta) { OffsetBy(delta.x, delta.y); }
    BRect OffsetToCopy(float x, float y) const {
        BRect copy = *this;
        copy.OffsetTo(x, y);
        return copy;
    }
    BRect OffsetByCopy(float dx, float dy) const {
        BRect copy = *this;
        copy.OffsetBy(dx, dy);
        return copy;
    }
    // Moves each edge inwards by dx (left and right) and dy (top and bottom).
    void InsetBy(float dx, float dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    BRect InsetByCopy(float dx, float dy) const {
        BRect copy = *this;
        copy.InsetBy(dx, dy);
        return copy;
    }

    // Edges included.
    bool Contains(BPoint p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    bool Contains(const BRect& r) const {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    bool Intersects(const BRect& r) const {
        return IsValid() && r.IsValid() && std::max(left, r.left) <= std::min(right, r.right) &&
               std::max(top, r.top) <= std::min(bottom, r.bottom);
    }
    // The intersection (invalid when they do not meet).
    BRect operator&(const BRect& r) const {
        return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
                     std::min(bottom, r.bottom));
    }
    // The smallest rectangle holding both; an invalid one adds nothing.
    BRect operator|(const BRect& r) const {
        if (!IsValid())
            return r;
        if (!r.IsValid())
            return *this;
        return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
                     std::max(bottom, r.bottom));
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
