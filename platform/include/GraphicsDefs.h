// Colours.
#ifndef _GRAPHICS_DEFS_H
#define _GRAPHICS_DEFS_H

#include <SupportDefs.h>

// Holds a colour as four 8-bit channels and compares all four, so colours that differ only in
// alpha are unequal.
struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    bool operator==(const rgb_color& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

// With alpha left out, make_color(255, 0, 0) equals rgb_color{255, 0, 0, 255}.
inline rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255) {
    return rgb_color{red, green, blue, alpha};
}

extern const rgb_color B_TRANSPARENT_COLOR;

#endif
