/*
 * Draws a Panel onto a cairo context in one pass: the background, then the sliders in their own
 * translated and clipped coordinates, then the response curve with its grid, note and dB scale.
 * Positions and values come from the panel and its SliderGeometry, and painting changes nothing in
 * the panel. The constructor measures the label font once, and that ascent places the text later.
 * A caller takes the frequencies from CurveColumns, works out a response in dB for each, and hands
 * these to Paint in the same order.
 */
#include "PanelPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Colour {
    double r, g, b;
};

// Maps channels of 0..255 to the 0..1 range cairo takes; 102 becomes 0.4.
constexpr Colour Rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0};
}

constexpr Colour Grey(int level) {
    return Rgb(level, level, level);
}

// The platform's colours: panel, control text, highlight and focus, and the bevels.
constexpr Colour kPanelBackground = Grey(216);
constexpr Colour kText = Grey(0);
constexpr Colour kHighlight = Rgb(102, 152, 203);
constexpr Colour kNavigation = Rgb(0, 0, 229);
constexpr Colour kWhite = Grey(255);
constexpr Colour kLight = Grey(232);
constexpr Colour kShadow = Grey(168);
constexpr Colour kDark = Grey(128);
constexpr Colour kBorder = Grey(80);
constexpr Colour kGrid = Grey(228);
constexpr Colour kCurve = Rgb(30, 70, 150);
constexpr Colour kCurveFill = Rgb(205, 221, 238);

// The platform's plain font.
constexpr char kFontFamily[] = "DejaVu Sans";
constexpr double kFontSize = 10;

void Use(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// Pixels x1..x2 of row y, and y1..y2 of column x, as the platform's lines cover them.
void Row(cairo_t* cr, double x1, double x2, double y) {
    // Both end pixels count, so the width is the distance plus one: 3 to 5 covers three pixels,
    // and equal ends still cover one. The ends may come in either order.
    cairo_rectangle(cr, std::min(x1, x2), y, std::fabs(x2 - x1) + 1, 1);
    cairo_fill(cr);
}

void Column(cairo_t* cr, double x, double y1, double y2) {
    cairo_rectangle(cr, x, std::min(y1, y2), 1, std::fabs(y2 - y1) + 1);
    cairo_fill(cr);
}

void Fill(cairo_t* cr, const PixelRect& r) {
    // PixelRect includes both its edges, hence the added ones; the bar, whose left equals its
    // right, comes out one pixel wide.
    cairo_rectangle(cr, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
    cairo_fill(cr);
}

// Outline, a light top-left and a shaded bottom-right inside it, the face between.
void RaisedBox(cairo_t* cr, const PixelRect& r, Colour face) {
    Use(cr, face);
    Fill(cr, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
    Use(cr, kBorder);
    Row(cr, r.left, r.right, r.top);
    Row(cr, r.left, r.right, r.bottom);
    Column(cr, r.left, r.top, r.bottom);
    Column(cr, r.right, r.top, r.bottom);
    PixelRect in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    Use(cr, kWhite);
    Column(cr, in.left, in.top, in.bottom);
    Row(cr, in.left, in.right, in.top);
    Use(cr, kShadow);
    // The shadow starts one pixel along on both sides, so the bottom-left and top-right corners
    // keep the white drawn before it.
    Row(cr, in.left + 1, in.right, in.bottom);
    Column(cr, in.right, in.top + 1, in.bottom);
}

} // namespace

PanelPainter::PanelPainter()
    : font_(pango_font_description_new()), options_(cairo_font_options_create()) {
    // The platform's text options, so that labels measure and look as the panel's.
    cairo_font_options_set_antialias(options_, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    pango_font_description_set_family(font_, kFontFamily);
    pango_font_description_set_weight(font_, PANGO_WEIGHT_NORMAL);
    // An absolute size is in device units rather than points, so the screen's resolution does not
    // scale it. Pango counts in units of 1/PANGO_SCALE.
    pango_font_description_set_absolute_size(font_, kFontSize * PANGO_SCALE);
    // Measuring needs a context but nothing visible, so a one-pixel surface serves and is released
    // below.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    PangoContext* context = pango_cairo_create_context(cr);
    pango_cairo_context_set_font_options(context, options_);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, font_, nullptr);
    ascent_ = static_cast<float>(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
    float descent = static_cast<float>(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    labelHeight_ = std::ceil(ascent_ + descent);
    pango_font_metrics_unref(metrics);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
}

PanelPainter::~PanelPainter() {
    pango_font_description_free(font_);
    cairo_font_options_destroy(options_);
}

// With draw false the text is only measured, which lets a caller centre or right-align it before
// drawing it for real.
double PanelPainter::Text(cairo_t* cr, const char* text, double x, double baseline,
                          bool draw) const {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // The layout must use the same options the constructor measured with, and has to be told that
    // its context changed before it lays out the text.
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options_);
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, font_);
    pango_layout_set_text(layout, text, -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double width = static_cast<double>(logical.width) / PANGO_SCALE;
    if (draw) {
        // Pango places a layout by its top-left corner, so the wanted baseline less the layout's
        // own baseline offset gives the top.
        double top =
            baseline - static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        cairo_move_to(cr, x, top);
        pango_cairo_show_layout(cr, layout);
        // Drops the current point the move left behind, so that a later path does not start from
        // the text.
        cairo_new_path(cr);
    }
    g_object_unref(layout);
    return width;
}

// Relies on the translation and clip set by Paint. The order matters, since later parts cover
// earlier ones: the bar lies over the groove and the thumb over both.
void PanelPainter::PaintSlider(cairo_t* cr, const Panel& panel, int slider) const {
    SliderGeometry g = panel.Geometry(slider);
    int value = panel.Value(slider);
    bool enabled = panel.Enabled(slider);
    bool focus = panel.Focus() == slider;
    PixelRect thumb = g.ThumbFrame(value);
    PixelRect bar = g.BarFrame();
    float across = g.Across();

    // The label centred over the bar, underlined in the focus colour.
    const char* label = panel.Label(slider);
    double width = Text(cr, label, 0, 0, false);
    // The half pixel aims at the middle of the bar's column: with the bar at 15 and a label 13
    // wide, 15.5 - 6.5 starts the text at 9.
    double x = std::round(across + 0.5 - width / 2);
    // Rows count from 0, so an ascent of 9.3 takes ten rows and puts the baseline at 9.
    double baseline = std::ceil(ascent_) - 1;
    Use(cr, enabled ? kText : kDark);
    Text(cr, label, x, baseline);
    if (focus) {
        Use(cr, kNavigation);
        // Two rows under the baseline, but held to the label's last row so that it stays clear of
        // the slider below.
        double under = std::min(static_cast<double>(g.LabelHeight()) - 1, baseline + 2);
        Row(cr, x, x + std::ceil(width) - 1, under);
    }

    // Hash marks on both sides of the thumb, evenly along its travel.
    Use(cr, kDark);
    int marks = panel.HashMarkCount(slider);
    for (int i = 0; i < marks; i++) {
        float at = g.HashRow(i, marks);
        // Marks are kHashLength pixels long with one free column beside the thumb: for a thumb
        // from 7 to 23 they cover 2..5 and 25..28.
        Row(cr, thumb.left - 1 - SliderGeometry::kHashLength, thumb.left - 2, at);
        Row(cr, thumb.right + 2, thumb.right + 1 + SliderGeometry::kHashLength, at);
    }

    // The groove, shaded at the top and left, lit at the bottom and right; the bar
    // filled from the minimum to the thumb.
    PixelRect groove{bar.left - 1, bar.top - 1, bar.right + 1, bar.bottom + 1};
    Use(cr, kDark);
    Column(cr, groove.left, groove.bottom, groove.top);
    Row(cr, groove.left, groove.right, groove.top);
    Use(cr, kWhite);
    // The lit edges begin one pixel along, which leaves the bottom-left and top-right corners
    // dark.
    Row(cr, groove.left + 1, groove.right, groove.bottom);
    Column(cr, groove.right, groove.bottom, groove.top + 1);
    Use(cr, kShadow);
    Fill(cr, bar);
    // Rounded just as ThumbFrame rounds it, so the top of the fill and the grip line both sit on
    // the thumb's middle row.
    float centre = std::round(g.PositionForValue(value));
    if (enabled) {
        Use(cr, kHighlight);
        Fill(cr, {bar.left, centre, bar.right, bar.bottom});
    }

    // The thumb: a raised block with a grip line across.
    RaisedBox(cr, thumb, enabled ? kLight : kPanelBackground);
    Use(cr, focus ? kNavigation : kDark);
    Row(cr, thumb.left + 3, thumb.right - 3, centre);
}

std::vector<double> PanelPainter::CurveColumns(const Panel& panel) {
    PixelRect box = panel.CurveBox();
    std::vector<double> hz;
    // Leaves out the box's edge columns and samples at pixel centres: a box from 10 to 19 gives
    // eight entries, for 11.5 to 18.5. Columns beyond 21000 Hz share that frequency, so there is
    // still one entry per pixel.
    for (float x = box.left + 1; x <= box.right - 1; x += 1)
        hz.push_back(std::min(panel.HzForColumn(x + 0.5), 21000.0));
    return hz;
}

void PanelPainter::PaintCurve(cairo_t* cr, const Panel& panel,
                              const std::vector<double>& curveDb) const {
    PixelRect box = panel.CurveBox();
    // A box of fewer than nine rows gets neither the field nor the scale.
    if (box.bottom - box.top < 8)
        return;
    // A sunken white field.
    Use(cr, kWhite);
    Fill(cr, box);
    Use(cr, kDark);
    Row(cr, box.left, box.right, box.top);
    Column(cr, box.left, box.top, box.bottom);

    cairo_save(cr);
    // Limits grid, curve and note to the pixels inside the edges, so that they cannot paint over
    // the border or the scale.
    cairo_rectangle(cr, box.left + 1, box.top + 1, box.right - box.left - 1,
                    box.bottom - box.top - 1);
    cairo_clip(cr);
    // Grid: each band's centre under its slider, every 6 dB, 0 dB darker.
    Use(cr, kGrid);
    for (double hz : kBandCentresHz)
        Column(cr, std::round(panel.ColumnForHz(hz)), box.top + 1, box.bottom - 1);
    for (double db = Panel::kCurveBottomDb; db <= Panel::kCurveTopDb; db += 6) {
        // The steps are whole numbers, which a double holds exactly, so the test for 0 is
        // reliable: from -30 it is met on the sixth line.
        Use(cr, db == 0 ? kShadow : kGrid);
        Row(cr, box.left + 1, box.right - 1, std::round(panel.RowForDb(db)));
    }

    // The response: filled to 0 dB, then its line.
    double zero = panel.RowForDb(0);
    // Centre of the first inner column, where CurveColumns took its first sample; entry k lies k
    // pixels further right.
    double first = box.left + 1.5;
    if (!curveDb.empty()) {
        cairo_move_to(cr, first, zero + 0.5);
        for (std::size_t k = 0; k < curveDb.size(); k++)
            cairo_line_to(cr, first + static_cast<double>(k), panel.RowForDb(curveDb[k]) + 0.5);
        // Returns to the 0 dB row at the last column; closing the path then runs along that row,
        // so boosts and cuts are both filled towards 0 dB.
        cairo_line_to(cr, first + static_cast<double>(curveDb.size() - 1), zero + 0.5);
        cairo_close_path(cr);
        Use(cr, panel.Bypassed() ? kLight : kCurveFill);
        cairo_fill(cr);
        // cairo_fill cleared the path, so the first cairo_line_to only sets the starting point and
        // the stroke has no edges down to 0 dB.
        for (std::size_t k = 0; k < curveDb.size(); k++)
            cairo_line_to(cr, first + static_cast<double>(k), panel.RowForDb(curveDb[k]) + 0.5);
        Use(cr, panel.Bypassed() ? kDark : kCurve);
        cairo_set_line_width(cr, 1.5);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }

    // What the curve includes: the output level, or that the plug-in is bypassed.
    char note[48];
    // Bypass takes precedence over the level; with neither, the note stays empty and is not drawn.
    if (panel.Bypassed())
        std::snprintf(note, sizeof note, "bypassed");
    else if (panel.HasLevel())
        std::snprintf(note, sizeof note, "out %+.1f dB", panel.LevelDb());
    else
        note[0] = 0;
    if (note[0]) {
        Use(cr, kText);
        double width = Text(cr, note, 0, 0, false);
        Text(cr, note, box.right - 4 - width, box.top + 3 + std::ceil(ascent_));
    }
    cairo_restore(cr);

    // The dB scale at the right of the field.
    Use(cr, kText);
    // Comes after the restore because these labels lie right of the box, outside the clip. They
    // read -24, -12, 0 and +12, and half the ascent lowers the baseline so that the digits centre
    // on their row.
    for (double db = -24; db <= 12; db += 12) {
        char text[16];
        std::snprintf(text, sizeof text, db > 0 ? "+%.0f" : "%.0f", db);
        Text(cr, text, box.right + 4, std::round(panel.RowForDb(db) + ascent_ / 2 - 1));
    }
}

void PanelPainter::Paint(cairo_t* cr, const Panel& panel,
                         const std::vector<double>& curveDb) const {
    Use(cr, kPanelBackground);
    cairo_paint(cr);
    for (int i = 0; i < Panel::kSliderCount; i++) {
        PixelRect frame = panel.SliderFrame(i);
        // Saved and restored around each slider, since translations and clips would otherwise add
        // up from one to the next.
        cairo_save(cr);
        cairo_translate(cr, frame.left, frame.top);
        cairo_rectangle(cr, 0, 0, frame.right - frame.left + 1, frame.bottom - frame.top + 1);
        cairo_clip(cr);
        PaintSlider(cr, panel, i);
        cairo_restore(cr);
    }
    PaintCurve(cr, panel, curveDb);
}
