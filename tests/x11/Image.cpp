/*
 * Converts screenshots between PPM bytes and pixels and measures what is drawn in them. ReadPpm
 * fills the Image that the two scanners, InkLines and SeeSlider, walk row by row; SavePng streams
 * one out through a pipe. Both scanners go one row past the bottom, and that extra row counts as
 * blank, so a run touching the last row is still closed. Image::At checks no bounds, so the
 * columns a caller passes must lie inside the picture.
 */
#include "Image.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

bool ReadPpm(const std::string& bytes, Image* image) {
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> image->width >> image->height >> maxval;
    // On this return width and height have already been overwritten, while the pixels are
    // untouched.
    if (magic != "P6" || maxval != 255 || image->width <= 0 || image->height <= 0)
        return false;
    in.get(); // the one white-space character before the samples
    size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    image->pixels.resize(count);
    for (Rgb& p : image->pixels) {
        char c[3];
        if (!in.read(c, 3))
            return false;
        p = {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])};
    }
    return true;
}

void SavePng(const Image& image, const std::string& path) {
    std::string command = "convert ppm:- '" + path + "'";
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe)
        return;
    std::fprintf(pipe, "P6\n%d %d\n255\n", image.width, image.height);
    // Relies on Rgb being exactly three bytes in the order r, g, b.
    for (const Rgb& p : image.pixels)
        std::fwrite(&p, 1, 3, pipe);
    pclose(pipe);
}

std::vector<InkLine> InkLines(const Image& image, int left, int right, int threshold) {
    std::vector<InkLine> lines;
    long runs = 0, runPixels = 0;
    bool inLine = false;
    for (int y = 0; y <= image.height; y++) {
        long rowRuns = 0, rowPixels = 0;
        // Starts inverted, so the first dark pixel replaces both.
        int firstInk = right, lastInk = left;
        for (int x = left; y < image.height && x <= right; x++) {
            if (image.At(x, y).Luma() >= threshold)
                continue;
            rowPixels++;
            // Dark columns 3, 4, 5 and 9 make two runs of four pixels, a strokeWidth of 2 for a
            // line of that one row.
            if (x == left || image.At(x - 1, y).Luma() >= threshold)
                rowRuns++;
            firstInk = std::min(firstInk, x);
            lastInk = std::max(lastInk, x);
        }
        if (rowPixels && !inLine) {
            lines.push_back({y, y, right, left, 0});
            inLine = true;
            runs = runPixels = 0;
        }
        if (rowPixels) {
            lines.back().bottom = y;
            lines.back().left = std::min(lines.back().left, firstInk);
            lines.back().right = std::max(lines.back().right, lastInk);
            runs += rowRuns;
            runPixels += rowPixels;
        } else if (inLine) {
            lines.back().strokeWidth = static_cast<double>(runPixels) / static_cast<double>(runs);
            inLine = false;
        }
    }
    return lines;
}

double SliderSeen::Value(int minimum, int maximum) const {
    // Rows count downwards, hence the distance up from barBottom: bar 20 to 80 and centre 35 give
    // 0.75, which is 49.5 on -99 to 99.
    double along = (barBottom - ThumbCentre()) / (barBottom - barTop);
    return minimum + along * (maximum - minimum);
}

bool SeeSlider(const Image& image, int x, SliderSeen* seen) {
    *seen = SliderSeen();
    // The pixel at (1, 1) stands for the background; any other colour counts as marked.
    Rgb background = image.At(1, 1);
    auto Marked = [&](int column, int y) { return !(image.At(column, y) == background); };
    // The ends: the first and last hash mark, left of the bar and clear of the thumb.
    std::vector<int> marks;
    // A mark several rows thick counts once, by its top row.
    for (int y = 0; y < image.height; y++)
        if (Marked(x - 11, y) && (y == 0 || !Marked(x - 11, y - 1)))
            marks.push_back(y);
    if (marks.size() < 2)
        return false;
    seen->barTop = marks.front();
    seen->barBottom = marks.back();
    // The thumb: the longest run of rows marked across most of its width, a bar's
    // thickness being far less.
    int runTop = -1;
    for (int y = 0; y <= image.height; y++) {
        int marked = 0;
        for (int c = x - 4; y < image.height && c <= x + 4; c++)
            marked += Marked(c, y);
        // At least eight of the nine columns x - 4 to x + 4.
        if (marked >= 8) {
            if (runTop < 0)
                runTop = y;
        } else if (runTop >= 0) {
            // Strictly longer, so the upper of two equal runs is kept.
            if (seen->thumbTop < 0 || y - 1 - runTop > seen->thumbBottom - seen->thumbTop) {
                seen->thumbTop = runTop;
                seen->thumbBottom = y - 1;
            }
            runTop = -1;
        }
    }
    return seen->thumbTop >= 0;
}
