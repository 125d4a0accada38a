// A view of text whose characters may carry fonts and colours of their own (runs),
// once it is made stylable.
#ifndef _TEXT_VIEW_H
#define _TEXT_VIEW_H

#include <Font.h>
#include <View.h>

#include <string>
#include <vector>

namespace BPrivate {
struct DesktopAccess;
}

struct text_run {
    int32 offset; // the run's first character
    BFont font;
    rgb_color color;
};

class BTextView : public BView {
public:
    BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
    ~BTextView() override;

    // Replaces the text; all of it is in the view's default font and colour again.
    void SetText(const char* text);
    const char* Text() const { return fText.c_str(); }
    int32 TextLength() const { return static_cast<int32>(fText.size()); }

    void SetStylable(bool stylable) { fStylable = stylable; }
    bool IsStylable() const { return fStylable; }

    // Selects the characters from start up to, not including, end (clamped to the text).
    virtual void Select(int32 start, int32 end);
    void GetSelection(int32* start, int32* end) const;

    // Sets the properties named by the mask, and the colour unless it is null, on the
    // selected characters (a text view that is not stylable: on all of them).
    void SetFontAndColor(const BFont* font, uint32 mask = B_FONT_ALL,
                         const rgb_color* color = nullptr);
    // The font (and colour) of the character at the offset.
    void GetFontAndColor(int32 offset, BFont* font, rgb_color* color = nullptr) const;

    BRect TextRect() const { return fTextRect; }
    void SetTextRect(BRect rect);
    // The height the text takes when laid out in the text rectangle's width.
    float TextHeight() const;
    // The width of its widest line, unwrapped.
    float LongestLineWidth() const;
    // The window's thread: the text in its runs, wrapped at words to the text rectangle.
    void Draw(BRect updateRect) override;

private:
    friend struct BPrivate::DesktopAccess;

    void Restyle(int32 start, int32 end, const BFont* font, uint32 mask, const rgb_color* color);
    void Merge();
    // The runs, each from its offset to the next one's.
    const std::vector<text_run>& Runs() const { return fRuns; }

    std::string fText;
    std::vector<text_run> fRuns; // never empty; the first starts at 0
    BRect fTextRect;
    int32 fSelStart;
    int32 fSelEnd;
    bool fStylable;
};

#endif
