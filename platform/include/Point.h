// A point of two floats, in the coordinates of a view, a window or the screen. An
// integer coordinate names the centre of a pixel.
#ifndef _POINT_H
#define _POINT_H

class BRect;

class BPoint {
public:
    constexpr BPoint() : x(0), y(0) {}
    constexpr BPoint(float px, float py) : x(px), y(py) {}

    void Set(float px, float py) {
        x = px;
        y = py;
    }

    BPoint operator+(const BPoint& o) const { return BPoint(x + o.x, y + o.y); }
    BPoint operator-(const BPoint& o) const { return BPoint(x - o.x, y - o.y); }
    BPoint& operator+=(const BPoint& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    BPoint& operator-=(const BPoint& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const BPoint& o) const { return !(*this == o); }

    float x;
    float y;
};

inline constexpr BPoint B_ORIGIN(0, 0);

#endif
