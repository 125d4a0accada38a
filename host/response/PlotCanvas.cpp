/*
 * Turns a canvas's marks into cairo calls or SVG text. PaintCanvas and SvgDocument each build an
 * overloaded visitor and run it over the marks in order; a new kind of mark needs a case in both,
 * or std::visit does not compile. Clipping carries over from one mark to the next, as cairo's
 * saved state in the one and as an open group in the other.
 */
#include "PlotCanvas.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace {

// At most two decimals, without trailing zeros: 70.00 becomes 70 and 12.50 becomes 12.5. The
// decimal point stops the loop, so the zeros of 100 survive.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    // A tiny negative such as -0.001 prints as -0.00 and is cut to -0.
    return s == "-0" ? "0" : s;
}

// Channels must lie from 0 to 1 to fit two hex digits; 0.2 becomes 51, written 33.
std::string Rgb(Colour c) {
    char text[16];
    auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    return text;
}

// Goes once over the source text, so the & of an entity just written is not escaped again.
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

// Calls the overload that takes the mark's kind.
template <class... Kinds> struct Overloaded : Kinds... { using Kinds::operator()...; };
// The deduction guide lets Overloaded{...} take its types from the lambdas.
template <class... Kinds> Overloaded(Kinds...) -> Overloaded<Kinds...>;

} // namespace

void PaintCanvas(const Canvas& canvas, cairo_t* cr) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    auto source = [cr](Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); };
    const auto paint = Overloaded{
        [&](const BackgroundMark& m) {
            source(m.colour);
            cairo_paint(cr);
        },
        [&](const LineMark& m) {
            if (m.points.empty())
                return;
            const double dash[] = {4, 4};
            cairo_set_dash(cr, m.dashed ? dash : nullptr, m.dashed ? 2 : 0, 0);
            source(m.colour);
            cairo_set_line_width(cr, m.width);
            cairo_move_to(cr, m.points[0].first, m.points[0].second);
            for (size_t i = 1; i < m.points.size(); i++)
                cairo_line_to(cr, m.points[i].first, m.points[i].second);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        },
        [&](const TextMark& m) {
            cairo_set_font_size(cr, m.size);
            source(m.colour);
            cairo_text_extents_t ext;
            // Measured after the size is set, since the extents depend on it.
            cairo_text_extents(cr, m.text.c_str(), &ext);
            // Aligns the ink, not the advance: for x 100, alignX 0.5, width 40 and x_bearing 2 the
            // pen starts at 78 and the ink spans 80 to 120.
            cairo_move_to(cr, m.x - ext.width * m.alignX - ext.x_bearing, m.y);
            cairo_show_text(cr, m.text.c_str());
        },
        [&](const ClipMark& m) {
            // cairo_clip can only narrow the region, so the state is saved first and Unclip gets
            // the old region back by restoring it.
            cairo_save(cr);
            cairo_rectangle(cr, m.x, m.y, m.width, m.height);
            cairo_clip(cr);
        },
        [&](const UnclipMark&) { cairo_restore(cr); },
    };
    for (const PlotMark& mark : canvas.Marks())
        std::visit(paint, mark);
}

std::string SvgDocument(const Canvas& canvas) {
    std::string body;
    int clips = 0;
    bool clipped = false;
    const auto write = Overloaded{
        [&](const BackgroundMark& m) {
            body += "<rect width=\"100%\" height=\"100%\" fill=\"" + Rgb(m.colour) + "\"/>\n";
        },
        [&](const LineMark& m) {
            if (m.points.empty())
                return;
            std::string list;
            for (const auto& [x, y] : m.points)
                list += (list.empty() ? "" : " ") + Number(x) + "," + Number(y);
            body += "<polyline points=\"" + list + "\" fill=\"none\" stroke=\"" + Rgb(m.colour) +
                    "\" stroke-width=\"" + Number(m.width) + "\"" +
                    (m.dashed ? " stroke-dasharray=\"4 4\"" : "") + "/>\n";
        },
        [&](const TextMark& m) {
            // SVG has three anchors, so alignX goes to the nearest: 0, 0.5 and 1 give start,
            // middle and end.
            const char* anchor = m.alignX < 0.25 ? "start" : m.alignX > 0.75 ? "end" : "middle";
            body += "<text x=\"" + Number(m.x) + "\" y=\"" + Number(m.y) + "\" font-size=\"" +
                    Number(m.size) + "\" text-anchor=\"" + anchor + "\" fill=\"" + Rgb(m.colour) +
                    "\">" + Escaped(m.text) + "</text>\n";
        },
        [&](const ClipMark& m) {
            // Numbered, as ids must be unique within the document.
            std::string id = "clip" + std::to_string(++clips);
            body += "<clipPath id=\"" + id + "\"><rect x=\"" + Number(m.x) + "\" y=\"" +
                    Number(m.y) + "\" width=\"" + Number(m.width) + "\" height=\"" +
                    Number(m.height) + "\"/></clipPath>\n<g " + "clip-path=\"url(#" + id + ")\">\n";
            clipped = true;
        },
        [&](const UnclipMark&) {
            if (clipped)
                body += "</g>\n";
            clipped = false;
        },
    };
    for (const PlotMark& mark : canvas.Marks())
        std::visit(write, mark);
    // A group still open after the last mark is closed below, or the document would not be
    // well-formed.
    const double width = canvas.Width(), height = canvas.Height();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "width=\"" +
           Number(width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) +
           " " + Number(height) + "\" font-family=\"sans-serif\">\n" + body +
           (clipped ? "</g>\n" : "") + "</svg>\n";
}
