/*
 * Lays out the response chart on a Canvas and writes it to disk in either format.
 * WriteResponsePlot has Draw record the marks once, then sends SVG text or cairo's PNG stream
 * through the same WriteToFd into a temporary file. Axes maps hertz and decibels to canvas units,
 * with its dB range picked by ChooseAxes from the curve. The order of calls in Draw matters, since
 * later marks cover earlier ones.
 */
#include "Plot.h"

#include "HostError.h"
#include "PlotCanvas.h"
#include "TempFile.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kWidth = 900, kHeight = 520;
constexpr double kLeft = 70, kRight = 30, kTop = 70, kBottom = 60;
constexpr double kLowHz = 20, kHighHz = 20000;

struct Axes {
    double dbLow, dbHigh;
    // Equal ratios take equal widths: 200 Hz is a third of the way through three decades, at 70 +
    // 800 / 3, about 336.7. hz must be above 0.
    double X(double hz) const {
        return kLeft +
               (std::log10(hz / kLowHz) / std::log10(kHighHz / kLowHz)) * (kWidth - kLeft - kRight);
    }
    double Y(double db) const {
        // Values off the scale are held at its edge. With -12 to 6 dB, 0 dB lies at 70 + 6 / 18 *
        // 390 = 200; y grows downwards.
        db = std::clamp(db, dbLow, dbHigh);
        return kTop + (dbHigh - db) / (dbHigh - dbLow) * (kHeight - kTop - kBottom);
    }
};

Axes ChooseAxes(const Response& r) {
    double low = 0, high = 0;
    for (const ResponsePoint& p : r.curve)
        if (p.hz >= kLowHz && p.hz <= kHighHz && p.gain > 0) {
            low = std::min(low, 20 * std::log10(p.gain));
            high = std::max(high, 20 * std::log10(p.gain));
        }
    low = std::max(-60.0, std::floor((low - 1) / 6) * 6);
    high = std::ceil((high + 1) / 6) * 6;
    return {std::min(low, -12.0), std::max(high, 6.0)};
}

constexpr Colour kInk{0.2, 0.2, 0.2}, kGrid{0.88, 0.88, 0.88}, kZero{0.55, 0.55, 0.55};
constexpr Colour kBandLine{0.75, 0.55, 0.3}, kBandText{0.45, 0.3, 0.1}, kCurve{0.1, 0.3, 0.8};

void Draw(Canvas& canvas, const Response& r, const Gains& gains) {
    Axes axes = ChooseAxes(r);
    canvas.Background({1, 1, 1});
    const double bottom = kHeight - kBottom, right = kWidth - kRight;

    // Grid and axis labels.
    const double ticks[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    for (double hz : ticks) {
        canvas.Line({{axes.X(hz), kTop}, {axes.X(hz), bottom}}, kGrid, 1);
        std::string label = hz >= 1000 ? std::to_string(static_cast<int>(hz / 1000)) + "k"
                                       : std::to_string(static_cast<int>(hz));
        canvas.Text(axes.X(hz), bottom + 18, label, 0.5, 12, kInk);
    }
    for (double db = axes.dbLow; db <= axes.dbHigh + 0.01; db += 6) {
        canvas.Line({{kLeft, axes.Y(db)}, {right, axes.Y(db)}}, db == 0 ? kZero : kGrid, 1);
        int whole = static_cast<int>(db);
        canvas.Text(kLeft - 8, axes.Y(db) + 4,
                    (whole > 0 ? "+" : "") + std::to_string(whole) + " dB", 1.0, 12, kInk);
    }
    canvas.Text((kLeft + right) / 2, kHeight - 15, "frequency (Hz)", 0.5, 12, kInk);

    // Band centres, each with its label and the gain its slider is set to (-99 to 99,
    // not dB): the two rows are named at the left, where the dB scale is not.
    canvas.Text(kLeft - 8, kTop - 24, "band", 1.0, 12, kBandText);
    canvas.Text(kLeft - 8, kTop - 8, "gain", 1.0, 12, kBandText);
    for (size_t i = 0; i < kBandCount; i++) {
        double x = axes.X(kBandCentresHz[i]);
        canvas.Line({{x, kTop}, {x, bottom}}, kBandLine, 1, true);
        canvas.Text(x, kTop - 24, kBandLabels[i], 0.5, 12, kBandText);
        canvas.Text(x, kTop - 8, (gains[i] > 0 ? "+" : "") + std::to_string(gains[i]), 0.5, 12,
                    kBandText);
    }

    // The curve.
    canvas.Clip(kLeft, kTop, right - kLeft, bottom - kTop);
    std::vector<std::pair<double, double>> curve;
    // Points outside 20 Hz to 20 kHz are kept, so that the line runs on to the frame's edge, where
    // the clip cuts it.
    for (const ResponsePoint& p : r.curve) {
        // A gain of 0 has no finite logarithm and is drawn at the bottom of the scale.
        double db = p.gain > 0 ? 20 * std::log10(p.gain) : axes.dbLow;
        curve.emplace_back(axes.X(p.hz), axes.Y(db));
    }
    canvas.Line(curve, kCurve, 2.5);
    canvas.Unclip();

    // Drawn after Unclip, since the clip would cut away the outer half of this stroke.
    canvas.Line({{kLeft, kTop}, {right, kTop}, {right, bottom}, {kLeft, bottom}, {kLeft, kTop}},
                kInk, 1);
    canvas.Text(kLeft, 24, "Equalizer response, measured from the add-on's output", 0, 15, kInk);
}

// A cairo write callback, also called directly for SVG. closure points to the descriptor, and a
// short write is carried on with what is left.
cairo_status_t WriteToFd(void* closure, const unsigned char* data, unsigned int length) {
    int fd = *static_cast<int*>(closure);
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
    int fd = file.Fd();
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    Canvas canvas(kWidth, kHeight);
    Draw(canvas, response, gains);
    if (kind == PlotKind::Svg) {
        std::string document = SvgDocument(canvas);
        status = WriteToFd(&fd, reinterpret_cast<const unsigned char*>(document.data()),
                           static_cast<unsigned int>(document.size()));
    } else {
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, static_cast<int>(kWidth), static_cast<int>(kHeight));
        cairo_t* cr = cairo_create(surface);
        PaintCanvas(canvas, cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        status = cairo_surface_write_to_png_stream(surface, WriteToFd, &fd);
        cairo_surface_finish(surface);
        // Finishing can itself fail, so the surface is asked once more, but an earlier error is
        // kept. This must come before destroy.
        if (status == CAIRO_STATUS_SUCCESS)
            status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
    }
    // A failure in either format throws before Commit is reached.
    if (status != CAIRO_STATUS_SUCCESS)
        throw HostError(path + ": cannot draw the plot: " + cairo_status_to_string(status));
    file.Commit();
}
