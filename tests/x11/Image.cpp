#include "Image.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

bool ReadPpm(const std::string& bytes, Image* image) {
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> image->width >> image->height >> maxval;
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
        int firstInk = right, lastInk = left;
        for (int x = left; y < image.height && x <= right; x++) {
            if (image.At(x, y).Luma() >= threshold)
                continue;
            rowPixels++;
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
    double along = (barBottom - ThumbCentre()) / (barBottom - barTop);
    return minimum + along * (maximum - minimum);
}

bool SeeSlider(const Image& image, int x, SliderSeen* seen) {
    *seen = SliderSeen();
    Rgb background = image.At(1, 1);
    auto Marked = [&](int column, int y) { return !(image.At(column, y) == background); };
    // The bar: the longest run of marked rows down the column (the thumb on it too).
    int runTop = -1;
    for (int y = 0; y <= image.height; y++) {
        if (y < image.height && Marked(x, y)) {
            if (runTop < 0)
                runTop = y;
        } else if (runTop >= 0) {
            if (y - 1 - runTop > seen->barBottom - seen->barTop) {
                seen->barTop = runTop;
                seen->barBottom = y - 1;
            }
            runTop = -1;
        }
    }
    if (seen->barTop < 0)
        return false;
    // The thumb: the longest run of rows on the bar marked across its width.
    runTop = -1;
    for (int y = seen->barTop; y <= seen->barBottom + 1; y++) {
        int marked = 0;
        for (int c = x - 4; y <= seen->barBottom && c <= x + 4; c++)
            marked += Marked(c, y);
        if (marked >= 8) {
            if (runTop < 0)
                runTop = y;
        } else if (runTop >= 0) {
            if (y - 1 - runTop > seen->thumbBottom - seen->thumbTop) {
                seen->thumbTop = runTop;
                seen->thumbBottom = y - 1;
            }
            runTop = -1;
        }
    }
    return seen->thumbTop >= 0;
}
