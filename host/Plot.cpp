/*
 * Draws a measured frequency response as a PNG or SVG chart. The curve first decides the decibel
 * range; grid, band markers, curve and frame are then painted in that order, later ones on top,
 * all placed through the same axis mapping. Both formats share the drawing code and send their
 * bytes through one write callback into a temporary file, which is committed only when cairo
 * reports no error.
 */
#include "Plot.h"

#include "Errors.h"
#include "TempFile.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kWidth = 900, kHeight = 520;
constexpr double kLeft = 70, kRight = 30, kTop = 70, kBottom = 60;
constexpr double kLowHz = 20, kHighHz = 20000;

// Maps values to positions in the plot area, which is 800 wide and 390 high inside the margins.
// dbHigh must be above dbLow, as Y divides by their difference.
struct Axes {
    double dbLow, dbHigh;
    // Logarithmic, so each decade is equally wide: 20 Hz lies at 70, 200 Hz at about 337, 20000 Hz
    // at 870. hz must be above 0.
    double X(double hz) const {
        return kLeft +
               (std::log10(hz / kLowHz) / std::log10(kHighHz / kLowHz)) * (kWidth - kLeft - kRight);
    }
    double Y(double db) const {
        // Values beyond the range are drawn on the edge. With -12 to 6 dB, 0 dB lies at 70 + 6 /
        // 18 * 390 = 200.
        db = std::clamp(db, dbLow, dbHigh);
        return kTop + (dbHigh - db) / (dbHigh - dbLow) * (kHeight - kTop - kBottom);
    }
};

void Text(cairo_t* cr, double x, double y, const std::string& text, double alignX) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    // alignX is the share of the width left of x: 0 starts the text there, 0.5 centres it, 1 ends
    // it there. Subtracting x_bearing places the ink itself, and y is the baseline.
    cairo_move_to(cr, x - ext.width * alignX - ext.x_bearing, y);
    cairo_show_text(cr, text.c_str());
}

Axes ChooseAxes(const Response& r) {
    double low = 0, high = 0;
    // A gain of 0 has no finite decibel value and would spoil the range.
    for (const ResponsePoint& p : r.curve)
        if (p.hz >= kLowHz && p.hz <= kHighHz && p.gain > 0) {
            low = std::min(low, 20 * std::log10(p.gain));
            high = std::max(high, 20 * std::log10(p.gain));
        }
    // Leaves at least 1 dB of margin and rounds outward to a multiple of 6: -14 gives floor(-15 /
    // 6) * 6 = -18. The floor of -60 keeps a deep notch from flattening the rest.
    low = std::max(-60.0, std::floor((low - 1) / 6) * 6);
    high = std::ceil((high + 1) / 6) * 6;
    // A flat curve at 0 dB still gets -12 to 6.
    return {std::min(low, -12.0), std::max(high, 6.0)};
}

void Draw(cairo_t* cr, const Response& r, const Gains& gains) {
    Axes axes = ChooseAxes(r);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // Grid and axis labels.
    cairo_set_font_size(cr, 12);
    cairo_set_line_width(cr, 1);
    const double ticks[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    for (double hz : ticks) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, axes.X(hz), kTop);
        cairo_line_to(cr, axes.X(hz), kHeight - kBottom);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        std::string label = hz >= 1000 ? std::to_string(static_cast<int>(hz / 1000)) + "k"
                                       : std::to_string(static_cast<int>(hz));
        Text(cr, axes.X(hz), kHeight - kBottom + 18, label, 0.5);
    }
    // Both ends are multiples of 6, so the steps hit 0 exactly and the comparison below can pick
    // out the darker 0 dB line.
    for (double db = axes.dbLow; db <= axes.dbHigh + 0.01; db += 6) {
        cairo_set_source_rgb(cr, db == 0 ? 0.55 : 0.88, db == 0 ? 0.55 : 0.88,
                             db == 0 ? 0.55 : 0.88);
        cairo_move_to(cr, kLeft, axes.Y(db));
        cairo_line_to(cr, kWidth - kRight, axes.Y(db));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        Text(cr, kLeft - 8, axes.Y(db) + 4, std::to_string(static_cast<int>(db)), 1.0);
    }
    Text(cr, (kLeft + kWidth - kRight) / 2, kHeight - 15, "frequency (Hz)", 0.5);
    Text(cr, kLeft - 8, kTop - 10, "dB", 1.0);

    // Band centres, with label and gain.
    for (size_t i = 0; i < kBandCount; i++) {
        double x = axes.X(kBandCentresHz[i]);
        const double dash[] = {4, 4};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_source_rgb(cr, 0.75, 0.55, 0.3);
        cairo_move_to(cr, x, kTop);
        cairo_line_to(cr, x, kHeight - kBottom);
        cairo_stroke(cr);
        // Dashes stay set in the context; without this the curve and frame would be dashed too.
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_source_rgb(cr, 0.45, 0.3, 0.1);
        Text(cr, x, kTop - 24, kBandLabels[i], 0.5);
        Text(cr, x, kTop - 8, (gains[i] > 0 ? "+" : "") + std::to_string(gains[i]), 0.5);
    }

    // The curve.
    cairo_rectangle(cr, kLeft, kTop, kWidth - kLeft - kRight, kHeight - kTop - kBottom);
    // The rectangle above is still the current path, as cairo_save doesn't touch it; cairo_clip
    // uses it up. The clip cuts off parts of the curve outside the plot's frequency range.
    cairo_save(cr);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
    cairo_set_line_width(cr, 2.5);
    bool started = false;
    for (const ResponsePoint& p : r.curve) {
        double db = p.gain > 0 ? 20 * std::log10(p.gain) : axes.dbLow;
        double x = axes.X(p.hz);
        if (!started)
            cairo_move_to(cr, x, axes.Y(db));
        else
            cairo_line_to(cr, x, axes.Y(db));
        started = true;
    }
    cairo_stroke(cr);
    // Lifts the clip, which would otherwise hide the title and the outer half of the frame line.
    cairo_restore(cr);

    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, kLeft, kTop, kWidth - kLeft - kRight, kHeight - kTop - kBottom);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 15);
    Text(cr, kLeft, 24, "Equalizer response, measured from the add-on's output", 0);
}

cairo_status_t WriteToFd(void* closure, const unsigned char* data, unsigned int length) {
    int fd = *static_cast<int*>(closure);
    // write may take only part of the data, so the loop goes on with the rest.
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written <= 0)
            return CAIRO_STATUS_WRITE_ERROR;
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

void WriteResponsePlot(const Response& response, const Gains& gains, const std::string& path,
                       PlotKind kind) {
    TempFile file(path);
    // Cairo gets the address of fd, so the variable must outlive the surface.
    int fd = file.Fd();
    cairo_surface_t* surface =
        kind == PlotKind::Png
            ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth),
                                         static_cast<int>(kHeight))
            : cairo_svg_surface_create_for_stream(WriteToFd, &fd, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, response, gains);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_status_t status = kind == PlotKind::Png
                                ? cairo_surface_write_to_png_stream(surface, WriteToFd, &fd)
                                : cairo_surface_status(surface);
    // An SVG may still be written while the surface finishes, so the status is read again
    // afterwards, keeping an earlier error if there was one.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw HostError(path + ": cannot draw the plot: " + cairo_status_to_string(status));
    // Reached only on success; a drawing or write error has thrown before this.
    file.Commit();
}
