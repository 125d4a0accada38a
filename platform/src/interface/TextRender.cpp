// Text through pango: descriptions from fonts, one lock around every pango call.

#include "interface/TextRender.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace BPrivate {

namespace {

// What measuring has found, by font (and text): measuring a font's height shapes a
// sample text, far too slow to do at every drawing.
constexpr size_t kMaxCachedWidths = 4096;

// The lock guards the caches and also the context, whose matrix each drawing changes: without it
// one thread could lay out text at another's scale.
struct Pango {
    std::mutex lock;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr; // for measuring and drawing, options fixed
    // Grows by one entry per distinct font key; only the widths are limited in number.
    std::map<std::string, font_height> heights;
    std::unordered_map<std::string, float> widths;
};

// Made once and kept to the end of the process, like the fonts it caches.
Pango& ThePango() {
    // The language runs a static's initialiser once and makes other threads wait for it, so this
    // needs no lock.
    static Pango* pango = [] {
        auto* p = new Pango;
        p->fontMap = pango_cairo_font_map_new();
        p->context = pango_font_map_create_context(p->fontMap);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        // With metrics hinting off, advances are not rounded to whole pixels, so widths measured
        // unscaled keep their proportion at other scales.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(p->context, options);
        cairo_font_options_destroy(options);
        return p;
    }();
    return *pango;
}

// What the text module reads of a font, as a key.
std::string FontKey(const BFont& font) {
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    char size[32];
    // Writes the size in hexadecimal floating point, which is exact, so two sizes that differ only
    // slightly cannot share a cache entry. Shear, rotation and spacing are left out because
    // Describe does not read them.
    snprintf(size, sizeof size, "%a/%u", static_cast<double>(font.Size()), font.Face());
    return std::string(family) + '/' + style + '/' + size;
}

bool Has(const char* text, const char* word) {
    return text && strstr(text, word) != nullptr;
}

// The caller frees the result. Either the face flag or a word in the style name is enough for bold
// or italic, so a font whose style alone was set to "Bold" is drawn bold.
PangoFontDescription* Describe(const BFont& font) {
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family[0] ? family : "DejaVu Sans");
    bool bold = (font.Face() & B_BOLD_FACE) || Has(style, "Bold");
    bool italic = (font.Face() & B_ITALIC_FACE) || Has(style, "Italic") || Has(style, "Oblique");
    pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Sizes below 1, zero and negative ones included, are raised to 1.
    double size = std::max(1.0f, font.Size());
    // An absolute size is in pixels, not points, so no screen resolution enters into it: 12
    // becomes 12 * 1024 = 12288 pango units.
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    return d;
}

// A layout of the text in the font, on the shared context (its matrix as set).
PangoLayout* LineLayout(Pango& p, const BFont& font, const char* text) {
    // The caller must hold the lock, have set the context's matrix beforehand, and unref the
    // layout. The layout copies the description, which is why it can be freed at once.
    PangoLayout* layout = pango_layout_new(p.context);
    PangoFontDescription* d = Describe(font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, text, -1);
    return layout;
}

void Colour(cairo_t* cr, rgb_color c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// Measures in platform pixels, whatever matrix the last drawing left.
void Unscaled(Pango& p) {
    pango_context_set_matrix(p.context, nullptr);
}

} // namespace

// The text must not be null; BFont::StringWidth sees to that.
float TextWidth(const BFont& font, const char* text) {
    Pango& p = ThePango();
    // The line break keeps font and text apart: without it, face 6 with text "41" and face 64 with
    // text "1" would give the same key.
    std::string key = FontKey(font) + '\n' + text;
    std::lock_guard guard(p.lock);
    auto found = p.widths.find(key);
    if (found != p.widths.end())
        return found->second;
    Unscaled(p);
    PangoLayout* layout = LineLayout(p, font, text);
    PangoRectangle logical;
    // The logical extents count advances, so spaces at the end add to the width, as they would not
    // in the ink extents.
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    float width = static_cast<float>(logical.width) / PANGO_SCALE;
    // A full cache is emptied as a whole, which bounds its memory when texts keep changing; those
    // still in use are simply measured again.
    if (p.widths.size() >= kMaxCachedWidths)
        p.widths.clear();
    p.widths.emplace(std::move(key), width);
    return width;
}

font_height TextHeight(const BFont& font) {
    Pango& p = ThePango();
    std::string key = FontKey(font);
    std::lock_guard guard(p.lock);
    auto found = p.heights.find(key);
    if (found != p.heights.end())
        return found->second;
    Unscaled(p);
    PangoFontDescription* d = Describe(font);
    PangoFontMetrics* m = pango_context_get_metrics(p.context, d, nullptr);
    font_height h{};
    h.ascent = static_cast<float>(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    h.descent = static_cast<float>(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    // Line spacing is 0 when the font does not give it, and the leading is then 0 too. Otherwise
    // the leading is what ascent and descent leave over: 14 - 10 - 3 = 1, and never less than 0.
    int spacing = pango_font_metrics_get_height(m);
    h.leading =
        spacing > 0
            ? std::max(0.0f, static_cast<float>(spacing) / PANGO_SCALE - h.ascent - h.descent)
            : 0.0f;
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    p.heights.emplace(std::move(key), h);
    return h;
}

void DrawTextLine(cairo_t* cr, const BFont& font, rgb_color color, const char* text, double x,
                  double baseline) {
    if (!text || !*text)
        return;
    Pango& p = ThePango();
    std::lock_guard guard(p.lock);
    // Takes over the surface's matrix and must come before the layout is made, so that the text is
    // shaped for the scale it is drawn at.
    pango_cairo_update_context(cr, p.context);
    PangoLayout* layout = LineLayout(p, font, text);
    // Cairo places a layout by its top-left corner, so the start moves up by the distance to the
    // baseline: baseline 20 with an ascent of 9.5 starts at 10.5.
    double ascent = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    cairo_save(cr);
    Colour(cr, color);
    cairo_move_to(cr, x, baseline - ascent);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

// Returns the height of the laid-out text. A null cr measures without drawing, and a width of 0 or
// less means no wrapping. Runs must be in ascending order, with offsets in bytes of the UTF-8
// text, as pango counts them.
double DrawStyledText(cairo_t* cr, const std::string& text, const std::vector<StyledRun>& runs,
                      double left, double top, double width, double* usedWidth) {
    Pango& p = ThePango();
    std::lock_guard guard(p.lock);
    if (cr)
        pango_cairo_update_context(cr, p.context);
    else
        Unscaled(p);
    PangoLayout* layout = pango_layout_new(p.context);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    if (width > 0) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    PangoAttrList* attrs = pango_attr_list_new();
    for (size_t i = 0; i < runs.size(); i++) {
        auto start = static_cast<guint>(std::max(0, runs[i].offset));
        // A run lasts until the next one starts, the last until the text ends: offsets 0 and 5 in
        // 12 bytes cover 0 to 5 and 5 to 12.
        guint end = i + 1 < runs.size() ? static_cast<guint>(runs[i + 1].offset)
                                        : static_cast<guint>(text.size());
        PangoFontDescription* d = Describe(runs[i].font);
        PangoAttribute* font = pango_attr_font_desc_new(d);
        pango_font_description_free(d);
        font->start_index = start;
        font->end_index = end;
        // The list takes ownership of the attribute, so it is not freed here.
        pango_attr_list_insert(attrs, font);
        const rgb_color& c = runs[i].color;
        // Multiplying by 257 stretches 8 bits over pango's 16: 255 becomes 65535 and 0 stays 0.
        PangoAttribute* colour = pango_attr_foreground_new(static_cast<guint16>(c.red * 257),
                                                           static_cast<guint16>(c.green * 257),
                                                           static_cast<guint16>(c.blue * 257));
        colour->start_index = start;
        colour->end_index = end;
        pango_attr_list_insert(attrs, colour);
    }
    pango_layout_set_attributes(layout, attrs);
    // The layout holds its own reference to the list.
    pango_attr_list_unref(attrs);
    PangoRectangle logical;
    // Taken whether or not anything is drawn, since the results below depend on it.
    pango_layout_get_extents(layout, nullptr, &logical);
    if (cr) {
        cairo_save(cr);
        cairo_move_to(cr, left, top);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
    }
    g_object_unref(layout);
    if (usedWidth)
        *usedWidth = static_cast<double>(logical.width) / PANGO_SCALE;
    return static_cast<double>(logical.height) / PANGO_SCALE;
}

} // namespace BPrivate
