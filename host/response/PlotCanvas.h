// What the response plot is drawn on: a list of marks, written out as pixels with cairo
// for PNG, or as SVG text so that an SVG plot's words stay words (cairo's SVG surface
// turns them into glyph outlines, which cannot be searched, selected or read by a
// screen reader).
#ifndef EQHOST_PLOT_CANVAS_H
#define EQHOST_PLOT_CANVAS_H

#include <string>
#include <utility>
#include <variant>
#include <vector>

typedef struct _cairo cairo_t;

struct Colour {
    double r, g, b;
};

using PlotPoints = std::vector<std::pair<double, double>>;

struct BackgroundMark {
    Colour colour;
};
struct LineMark {
    PlotPoints points;
    Colour colour;
    double width;
    bool dashed;
};
struct TextMark {
    double x, y;
    std::string text;
    double alignX, size;
    Colour colour;
};
struct ClipMark {
    double x, y, width, height;
};
struct UnclipMark {};
using PlotMark = std::variant<BackgroundMark, LineMark, TextMark, ClipMark, UnclipMark>;

class Canvas {
public:
    Canvas(double width, double height) : width_(width), height_(height) {}

    void Background(Colour colour) { marks_.emplace_back(BackgroundMark{colour}); }
    // A stroked line through the points, dashed or solid.
    void Line(const PlotPoints& points, Colour colour, double width, bool dashed = false) {
        marks_.emplace_back(LineMark{points, colour, width, dashed});
    }
    // Text with its baseline at y; alignX 0 puts x at its left end, 0.5 in its middle,
    // 1 at its right end.
    void Text(double x, double y, const std::string& text, double alignX, double size,
              Colour colour) {
        marks_.emplace_back(TextMark{x, y, text, alignX, size, colour});
    }
    // Later lines are drawn only inside the rectangle, until Unclip.
    void Clip(double x, double y, double width, double height) {
        marks_.emplace_back(ClipMark{x, y, width, height});
    }
    void Unclip() { marks_.emplace_back(UnclipMark{}); }

    double Width() const { return width_; }
    double Height() const { return height_; }
    const std::vector<PlotMark>& Marks() const { return marks_; }

private:
    double width_, height_;
    std::vector<PlotMark> marks_;
};

// The marks in order through cairo (a surface of the canvas's size).
void PaintCanvas(const Canvas& canvas, cairo_t* cr);
// The marks as one SVG document.
std::string SvgDocument(const Canvas& canvas);

#endif
