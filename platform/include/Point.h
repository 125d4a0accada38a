// A point in a view's or the screen's coordinates.
#ifndef _POINT_H
#define _POINT_H

class BPoint {
public:
    constexpr BPoint() : x(0), y(0) {}
    constexpr BPoint(float px, float py) : x(px), y(py) {}

    void Set(float px, float py) {
        x = px;
        y = py;
    }
    bool operator==(const BPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const BPoint& other) const { return !(*this == other); }

    float x;
    float y;
};

#endif
