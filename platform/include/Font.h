// Fonts: a family and style, a size and the rest of what a run of text is drawn with.
#ifndef _FONT_H
#define _FONT_H

#include <SupportDefs.h>

#define B_FONT_FAMILY_LENGTH 63
#define B_FONT_STYLE_LENGTH 63
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// Which properties SetFontAndColor and similar calls take from a font.
enum {
    B_FONT_FAMILY_AND_STYLE = 0x00000001,
    B_FONT_SIZE = 0x00000002,
    B_FONT_SHEAR = 0x00000004,
    B_FONT_ROTATION = 0x00000008,
    B_FONT_SPACING = 0x00000010,
    B_FONT_ENCODING = 0x00000020,
    B_FONT_FACE = 0x00000040,
    B_FONT_FLAGS = 0x00000080,
    B_FONT_ALL = 0x000000FF,
};

// Faces.
enum {
    B_ITALIC_FACE = 0x0001,
    B_UNDERSCORE_FACE = 0x0002,
    B_NEGATIVE_FACE = 0x0004,
    B_OUTLINED_FACE = 0x0008,
    B_STRIKEOUT_FACE = 0x0010,
    B_BOLD_FACE = 0x0020,
    B_REGULAR_FACE = 0x0040,
};

// The vertical extent of a font's lines: above the baseline, below it, and the space
// between one line's descent and the next line's ascent.
struct font_height {
    float ascent;
    float descent;
    float leading;
};

class BFont {
public:
    // A copy of the plain system font.
    BFont();
    BFont(const BFont& font) = default;
    BFont& operator=(const BFont& font) = default;

    void SetFamilyAndStyle(const char* family, const char* style);
    void GetFamilyAndStyle(font_family* family, font_style* style) const;
    void SetSize(float size) { fSize = size; }
    float Size() const { return fSize; }
    void SetShear(float shear) { fShear = shear; }
    float Shear() const { return fShear; }
    void SetRotation(float rotation) { fRotation = rotation; }
    float Rotation() const { return fRotation; }
    void SetSpacing(uint8 spacing) { fSpacing = spacing; }
    uint8 Spacing() const { return fSpacing; }
    void SetEncoding(uint8 encoding) { fEncoding = encoding; }
    uint8 Encoding() const { return fEncoding; }
    void SetFace(uint16 face) { fFace = face; }
    uint16 Face() const { return fFace; }
    void SetFlags(uint32 flags) { fFlags = flags; }
    uint32 Flags() const { return fFlags; }

    // Width of the string in this font, as the system's fonts lay it out; sizes are in
    // platform pixels (at 24 the font is 24 pixels high).
    float StringWidth(const char* string) const;
    void GetHeight(font_height* height) const;

    bool operator==(const BFont& other) const;
    bool operator!=(const BFont& other) const { return !(*this == other); }

    // Platform internals: builds the system fonts.
    BFont(const char* family, const char* style, uint16 face, float size);

private:
    font_family fFamily;
    font_style fStyle;
    float fSize;
    float fShear;
    float fRotation;
    uint8 fSpacing;
    uint8 fEncoding;
    uint16 fFace;
    uint32 fFlags;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;

#endif
