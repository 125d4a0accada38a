// Draws the panel with cairo and pango: the sliders as the platform's BSlider draws
// the add-on panel's (label, hash marks, groove, filled bar, raised thumb), the level
// slider beside them, and the response curve under them.
#ifndef LV2_UI_PANEL_PAINTER_H
#define LV2_UI_PANEL_PAINTER_H

#include "Panel.h"

#include <cairo.h>
#include <pango/pango.h>

#include <vector>

class PanelPainter {
public:
    PanelPainter();
    ~PanelPainter();
    PanelPainter(const PanelPainter&) = delete;
    PanelPainter& operator=(const PanelPainter&) = delete;

    // The labels' height as the platform's slider reserves it: ascent plus descent,
    // rounded up.
    float LabelHeight() const { return labelHeight_; }

    // The curve's columns, one per pixel inside the curve box, left to right.
    static std::vector<double> CurveColumns(const Panel& panel);

    // The whole panel; curveDb holds the response at each of CurveColumns.
    void Paint(cairo_t* cr, const Panel& panel, const std::vector<double>& curveDb) const;

private:
    void PaintSlider(cairo_t* cr, const Panel& panel, int slider) const;
    void PaintCurve(cairo_t* cr, const Panel& panel, const std::vector<double>& curveDb) const;
    // Text with its baseline at y, from x; its width in pixels.
    double Text(cairo_t* cr, const char* text, double x, double baseline, bool draw = true) const;

    PangoFontDescription* font_ = nullptr;
    cairo_font_options_t* options_ = nullptr;
    float labelHeight_ = 0;
    float ascent_ = 0;
};

#endif
