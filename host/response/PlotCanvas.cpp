#include "PlotCanvas.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace {

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string Rgb(Colour c) {
    char text[16];
    auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    return text;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

CairoCanvas::CairoCanvas(cairo_t* context) : cr(context) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

void CairoCanvas::Background(Colour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_paint(cr);
}

void CairoCanvas::Line(const std::vector<std::pair<double, double>>& points, Colour c, double width,
                       bool dashed) {
    if (points.empty())
        return;
    const double dash[] = {4, 4};
    cairo_set_dash(cr, dashed ? dash : nullptr, dashed ? 2 : 0, 0);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, points[0].first, points[0].second);
    for (size_t i = 1; i < points.size(); i++)
        cairo_line_to(cr, points[i].first, points[i].second);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

void CairoCanvas::Text(double x, double y, const std::string& text, double alignX, double size,
                       Colour c) {
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_move_to(cr, x - ext.width * alignX - ext.x_bearing, y);
    cairo_show_text(cr, text.c_str());
}

void CairoCanvas::Clip(double x, double y, double width, double height) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
}

void CairoCanvas::Unclip() {
    cairo_restore(cr);
}

SvgCanvas::SvgCanvas(double w, double h) : width(w), height(h) {}

void SvgCanvas::Background(Colour c) {
    body += "<rect width=\"100%\" height=\"100%\" fill=\"" + Rgb(c) + "\"/>\n";
}

void SvgCanvas::Line(const std::vector<std::pair<double, double>>& points, Colour c,
                     double lineWidth, bool dashed) {
    if (points.empty())
        return;
    std::string list;
    for (const auto& [x, y] : points)
        list += (list.empty() ? "" : " ") + Number(x) + "," + Number(y);
    body += "<polyline points=\"" + list + "\" fill=\"none\" stroke=\"" + Rgb(c) +
            "\" stroke-width=\"" + Number(lineWidth) + "\"" +
            (dashed ? " stroke-dasharray=\"4 4\"" : "") + "/>\n";
}

void SvgCanvas::Text(double x, double y, const std::string& text, double alignX, double size,
                     Colour c) {
    const char* anchor = alignX < 0.25 ? "start" : alignX > 0.75 ? "end" : "middle";
    body += "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"" + Number(size) +
            "\" text-anchor=\"" + anchor + "\" fill=\"" + Rgb(c) + "\">" + Escaped(text) +
            "</text>\n";
}

void SvgCanvas::Clip(double x, double y, double w, double h) {
    std::string id = "clip" + std::to_string(++clips);
    body += "<clipPath id=\"" + id + "\"><rect x=\"" + Number(x) + "\" y=\"" + Number(y) +
            "\" width=\"" + Number(w) + "\" height=\"" + Number(h) + "\"/></clipPath>\n<g " +
            "clip-path=\"url(#" + id + ")\">\n";
    clipped = true;
}

void SvgCanvas::Unclip() {
    if (clipped)
        body += "</g>\n";
    clipped = false;
}

std::string SvgCanvas::Document() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "width=\"" +
           Number(width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) +
           " " + Number(height) + "\" font-family=\"sans-serif\">\n" + body +
           (clipped ? "</g>\n" : "") + "</svg>\n";
}
