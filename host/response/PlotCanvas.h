// What the response plot is drawn on: cairo for PNG, or SVG written as text, so that an
// SVG plot's words stay words (cairo's SVG surface turns them into glyph outlines,
// which cannot be searched, selected or read by a screen reader).
#ifndef EQHOST_PLOT_CANVAS_H
#define EQHOST_PLOT_CANVAS_H

#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;

struct Colour {
    double r, g, b;
};

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void Background(Colour colour) = 0;
    // A stroked line through the points, dashed or solid.
    virtual void Line(const std::vector<std::pair<double, double>>& points, Colour colour,
                      double width, bool dashed = false) = 0;
    // Text with its baseline at y; alignX 0 puts x at its left end, 0.5 in its middle,
    // 1 at its right end.
    virtual void Text(double x, double y, const std::string& text, double alignX, double size,
                      Colour colour) = 0;
    // Later lines are drawn only inside the rectangle, until Unclip.
    virtual void Clip(double x, double y, double width, double height) = 0;
    virtual void Unclip() = 0;
};

class CairoCanvas : public Canvas {
public:
    explicit CairoCanvas(cairo_t* cr);
    void Background(Colour colour) override;
    void Line(const std::vector<std::pair<double, double>>& points, Colour colour, double width,
              bool dashed) override;
    void Text(double x, double y, const std::string& text, double alignX, double size,
              Colour colour) override;
    void Clip(double x, double y, double width, double height) override;
    void Unclip() override;

private:
    cairo_t* cr;
};

class SvgCanvas : public Canvas {
public:
    SvgCanvas(double width, double height);
    void Background(Colour colour) override;
    void Line(const std::vector<std::pair<double, double>>& points, Colour colour, double width,
              bool dashed) override;
    void Text(double x, double y, const std::string& text, double alignX, double size,
              Colour colour) override;
    void Clip(double x, double y, double width, double height) override;
    void Unclip() override;
    // The whole document.
    std::string Document() const;

private:
    double width, height;
    std::string body;
    int clips = 0;
    bool clipped = false;
};

#endif
