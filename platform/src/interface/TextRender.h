// Text through pango and fontconfig: one font map and context for the process, used
// under one lock (pango's objects are not shared between threads otherwise), with
// fixed font options so that the pixels do not depend on the user's font settings.
// Sizes are absolute: a 24-pixel font is 24 platform pixels, scaled with the drawing.
#ifndef PLATFORM_INTERFACE_TEXT_RENDER_H
#define PLATFORM_INTERFACE_TEXT_RENDER_H

#include <Font.h>
#include <GraphicsDefs.h>

#include <cairo.h>

#include <string>
#include <vector>

namespace BPrivate {

float TextWidth(const BFont& font, const char* text);
font_height TextHeight(const BFont& font);

// Draws one line with its baseline at x, baseline (cairo user space: pixel edges).
void DrawTextLine(cairo_t* cr, const BFont& font, rgb_color color, const char* text, double x,
                  double baseline);

// A run of styled text: the bytes from offset on.
struct StyledRun {
    int32 offset;
    BFont font;
    rgb_color color;
};
// Lays out the text in its runs, wrapped at words to width (not at all for a width of
// 0 or less), its first line's top at left, top (cairo user space); draws it when cr is
// given. Returns the height used; the width of the widest line goes to usedWidth.
double DrawStyledText(cairo_t* cr, const std::string& text, const std::vector<StyledRun>& runs,
                      double left, double top, double width, double* usedWidth = nullptr);

} // namespace BPrivate

#endif
