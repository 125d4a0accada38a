// Text views. The runs cover the whole text: each runs from its offset to the next
// run's, adjacent runs always differ.

#include "interface/Canvas.h"
#include "interface/TextRender.h"

#include <TextView.h>

#include <algorithm>

namespace {

// Keeps a string and a list of style runs, and hands both to DrawStyledText for measuring as well
// as drawing. Changes to the text, its rectangle or its styles invalidate the view, so that Draw
// paints it again. SetFontAndColor picks a byte range, Restyle splits and restyles the runs in it,
// and Merge joins neighbours that became equal. The run list starts with one run at offset 0 and
// is never emptied, which is why fRuns.front() is used without a check.
const rgb_color kTextColor = {0, 0, 0, 255};

// Starts from base and replaces only the attributes named in mask. With B_FONT_SIZE alone, a
// sheared base of size 12 and an upright font of size 24 give a sheared font of size 24.
BFont Apply(const BFont& base, const BFont& font, uint32 mask) {
    BFont out = base;
    if (mask & B_FONT_FAMILY_AND_STYLE) {
        font_family family;
        font_style style;
        font.GetFamilyAndStyle(&family, &style);
        out.SetFamilyAndStyle(family, style);
    }
    if (mask & B_FONT_SIZE)
        out.SetSize(font.Size());
    if (mask & B_FONT_SHEAR)
        out.SetShear(font.Shear());
    if (mask & B_FONT_ROTATION)
        out.SetRotation(font.Rotation());
    if (mask & B_FONT_SPACING)
        out.SetSpacing(font.Spacing());
    if (mask & B_FONT_ENCODING)
        out.SetEncoding(font.Encoding());
    if (mask & B_FONT_FACE)
        out.SetFace(font.Face());
    if (mask & B_FONT_FLAGS)
        out.SetFlags(font.Flags());
    return out;
}

} // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags), fTextRect(textRect), fSelStart(0), fSelEnd(0),
      fStylable(false) {
    fRuns.push_back({0, *be_plain_font, kTextColor});
}

BTextView::~BTextView() = default;

// A null text counts as empty. The style of the first run carries over to the whole new text, and
// the selection is reset because its old offsets may lie past the new end.
void BTextView::SetText(const char* text) {
    fText = text ? text : "";
    text_run first = fRuns.front();
    first.offset = 0;
    fRuns.assign(1, first);
    fSelStart = fSelEnd = 0;
    Invalidate();
}

void BTextView::SetTextRect(BRect rect) {
    fTextRect = rect;
    Invalidate();
}

namespace {

std::vector<BPrivate::StyledRun> StyledRuns(const std::vector<text_run>& runs) {
    std::vector<BPrivate::StyledRun> out;
    for (const text_run& run : runs)
        out.push_back({run.offset, run.font, run.color});
    return out;
}

} // namespace

// The null context measures without drawing. A BRect includes both edges, so a text rectangle from
// 0 to 99 has Width() 99 but covers 100 pixels; Draw adds the same 1, so both wrap alike.
float BTextView::TextHeight() const {
    return static_cast<float>(
        BPrivate::DrawStyledText(nullptr, fText, StyledRuns(fRuns), 0, 0, fTextRect.Width() + 1));
}

// A width of 0 turns wrapping off, so the result does not depend on fTextRect.
float BTextView::LongestLineWidth() const {
    double width = 0;
    BPrivate::DrawStyledText(nullptr, fText, StyledRuns(fRuns), 0, 0, 0, &width);
    return static_cast<float>(width);
}

void BTextView::Draw(BRect) {
    cairo_t* cr = BPrivate::DrawingContext(this);
    if (!cr || fText.empty())
        return;
    BPrivate::DrawStyledText(cr, fText, StyledRuns(fRuns), fTextRect.left, fTextRect.top,
                             fTextRect.Width() + 1);
}

// Clamps first, then orders: in a text of 5 bytes, Select(8, 3) becomes 5 and 3, then 3 to 5.
void BTextView::Select(int32 start, int32 end) {
    int32 length = TextLength();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (end < start)
        std::swap(start, end);
    fSelStart = start;
    fSelEnd = end;
}

void BTextView::GetSelection(int32* start, int32* end) const {
    if (start)
        *start = fSelStart;
    if (end)
        *end = fSelEnd;
}

void BTextView::SetFontAndColor(const BFont* font, uint32 mask, const rgb_color* color) {
    if (!font && !color)
        return;
    if (fStylable)
        Restyle(fSelStart, fSelEnd, font, mask, color);
    else
        Restyle(0, TextLength(), font, mask, color);
    Invalidate();
}

void BTextView::GetFontAndColor(int32 offset, BFont* font, rgb_color* color) const {
    // Clamps to the last byte; for an empty text this gives 0, so the first run answers.
    offset = std::clamp(offset, 0, std::max(TextLength() - 1, 0));
    const text_run* found = &fRuns.front();
    // Runs are sorted by offset, so the last one starting at or before offset holds it: with runs
    // at 0, 5 and 9, offset 7 ends at the run from 5.
    for (const text_run& run : fRuns)
        if (run.offset <= offset)
            found = &run;
    if (font)
        *font = found->font;
    if (color)
        *color = found->color;
}

void BTextView::Restyle(int32 start, int32 end, const BFont* font, uint32 mask,
                        const rgb_color* color) {
    if (TextLength() == 0) {
        // No characters: the style is the one new text will get.
        if (font)
            fRuns.front().font = Apply(fRuns.front().font, *font, mask);
        if (color)
            fRuns.front().color = *color;
        return;
    }
    if (start >= end)
        return;
    // Split the runs at start and at end, then restyle every run in between.
    auto split = [&](int32 at) {
        // A split at the end of the text would leave a run without bytes.
        if (at >= TextLength())
            return;
        // Finds the first run starting after the offset; the one before it holds the offset, and
        // exists because the first run starts at 0.
        auto it = std::upper_bound(fRuns.begin(), fRuns.end(), at,
                                   [](int32 v, const text_run& r) { return v < r.offset; });
        const text_run& holder = *(it - 1);
        if (holder.offset != at)
            fRuns.insert(it, text_run{at, holder.font, holder.color});
    };
    // With runs at 0 and 6 in 10 bytes, restyling 2 to 8 gives runs at 0, 2, 6 and 8, of which
    // those at 2 and 6 change.
    split(start);
    split(end);
    for (size_t i = 0; i < fRuns.size(); i++) {
        text_run& run = fRuns[i];
        if (run.offset < start || run.offset >= end)
            continue;
        if (font)
            run.font = Apply(run.font, *font, mask);
        if (color)
            run.color = *color;
    }
    Merge();
}

// Dropping a run that equals the one before it lengthens that one, since a run ends where the next
// begins.
void BTextView::Merge() {
    std::vector<text_run> merged;
    for (const text_run& run : fRuns) {
        if (!merged.empty() && merged.back().font == run.font && merged.back().color == run.color)
            continue;
        merged.push_back(run);
    }
    fRuns.swap(merged);
}
