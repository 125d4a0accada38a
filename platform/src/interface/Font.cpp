// Fonts and the system fonts. The system fonts are fontconfig's DejaVu families; the
// text module measures and draws them through pango.

#include "interface/TextRender.h"

#include <Font.h>

#include <cstdio>
#include <cstring>

namespace {

// Copies at most capacity characters and the terminating null.
void CopyName(char* to, const char* from, size_t capacity) {
    // The buffer must hold capacity + 1 bytes. A null source gives an empty name.
    snprintf(to, capacity + 1, "%s", from ? from : "");
}

// Made at the first call, so it is ready even for a BFont built by another file's static
// initialiser. It is not deleted, so code running at exit can still use it.
const BFont& PlainFont() {
    static const BFont* font = new BFont("DejaVu Sans", "Book", B_REGULAR_FACE, 10.0f);
    return *font;
}

const BFont& BoldFont() {
    static const BFont* font = new BFont("DejaVu Sans", "Bold", B_BOLD_FACE, 12.0f);
    return *font;
}

const BFont& FixedFont() {
    static const BFont* font = new BFont("DejaVu Sans Mono", "Book", B_REGULAR_FACE, 12.0f);
    return *font;
}

} // namespace

// These pointers are filled in while this file's statics are initialised; an initialiser that runs
// earlier still finds them null.
const BFont* be_plain_font = &PlainFont();
const BFont* be_bold_font = &BoldFont();
const BFont* be_fixed_font = &FixedFont();

BFont::BFont(const char* family, const char* style, uint16 face, float size)
    : fSize(size), fShear(90.0f), fRotation(0.0f), fSpacing(0), fEncoding(0), fFace(face),
      fFlags(0) {
    CopyName(fFamily, family, B_FONT_FAMILY_LENGTH);
    CopyName(fStyle, style, B_FONT_STYLE_LENGTH);
}

// Goes through the function, not be_plain_font, which may not be set yet.
BFont::BFont() : BFont(PlainFont()) {}

// A null argument leaves that name as it was; the face flags are not touched either way.
void BFont::SetFamilyAndStyle(const char* family, const char* style) {
    if (family)
        CopyName(fFamily, family, B_FONT_FAMILY_LENGTH);
    if (style)
        CopyName(fStyle, style, B_FONT_STYLE_LENGTH);
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const {
    if (family)
        CopyName(*family, fFamily, B_FONT_FAMILY_LENGTH);
    if (style)
        CopyName(*style, fStyle, B_FONT_STYLE_LENGTH);
}

// Null must stop here, since TextWidth appends the text to a std::string.
float BFont::StringWidth(const char* string) const {
    return string && *string ? BPrivate::TextWidth(*this, string) : 0.0f;
}

void BFont::GetHeight(font_height* height) const {
    if (height)
        *height = BPrivate::TextHeight(*this);
}

bool BFont::operator==(const BFont& o) const {
    return strcmp(fFamily, o.fFamily) == 0 && strcmp(fStyle, o.fStyle) == 0 && fSize == o.fSize &&
           fShear == o.fShear && fRotation == o.fRotation && fSpacing == o.fSpacing &&
           fEncoding == o.fEncoding && fFace == o.fFace && fFlags == o.fFlags;
}
