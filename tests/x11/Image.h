// A screenshot as a person's tools take it (import), read back as RGB pixels, and
// what a person sees in it: where a slider's thumb sits, how big the text is.
#ifndef TEST_X11_IMAGE_H
#define TEST_X11_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
    int Luma() const { return (299 * r + 587 * g + 114 * b) / 1000; }
};

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// Reads a binary PPM (P6, maxval 255); false when it is none.
bool ReadPpm(const std::string& bytes, Image* image);
// Writes the image as a PNG through ImageMagick, for a look at a failure.
void SavePng(const Image& image, const std::string& path);

// A text line: the rows from top to bottom that hold dark pixels, with blank rows
// around it.
struct InkLine {
    int top = 0, bottom = 0;
    int left = 0, right = 0; // the outermost dark columns
    int Height() const { return bottom - top + 1; }
    double strokeWidth = 0; // mean length of the horizontal runs of dark pixels
};
// The lines of dark text (luma under threshold) in the columns left..right.
std::vector<InkLine> InkLines(const Image& image, int left, int right, int threshold = 96);

// A vertical slider as seen in a screenshot: the ends of its bar where the first and
// last hash marks show them (the thumb's centre at the maximum and the minimum), and
// its thumb's rows in the column through the bar.
struct SliderSeen {
    int barTop = -1, barBottom = -1;
    int thumbTop = -1, thumbBottom = -1;
    double ThumbCentre() const { return (thumbTop + thumbBottom) / 2.0; }
    // The value the thumb's place shows, on a bar from minimum (bottom) to maximum.
    double Value(int minimum, int maximum) const;
};
// Looks for the slider whose bar runs down column x; false when none is seen.
bool SeeSlider(const Image& image, int x, SliderSeen* seen);

#endif
