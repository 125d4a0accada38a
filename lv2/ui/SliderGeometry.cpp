/*
 * Turns a slider's size and range into pixel rows, and a row back into a value. The constructor
 * fixes the bar's column and both ends of the thumb's travel, and the other methods work from
 * those. Rows grow downwards, so the minimum's row is the larger one.
 */
#include "SliderGeometry.h"

#include <algorithm>
#include <cmath>

SliderGeometry::SliderGeometry(float width, float height, int minimum, int maximum,
                               float labelHeight)
    : minimum_(minimum), maximum_(std::max(minimum, maximum)), labelHeight_(labelHeight) {
    float right = width - 1;
    float bottomEdge = height - 1;
    float gap = labelHeight > 0 ? 1 : 0;
    // The thumb stays inside the bounds: below the label, above the bottom edge.
    float top = labelHeight + gap + kThumbHalfAlong;
    // At 31 by 100 pixels with a 12 pixel label, top is 17 and bottom 94; the odd distance of 77
    // then moves top to 18.
    float bottom = bottomEdge - kThumbHalfAlong - 1;
    // An even length puts the middle value on a whole pixel.
    if (std::fmod(bottom - top, 2.0f) != 0)
        top += 1;
    minimumEnd_ = bottom;
    // In too low a slider the travel shrinks to a single row instead of turning over, and
    // ValueForRow then gives the minimum.
    maximumEnd_ = std::min(top, bottom);
    across_ = std::floor(right / 2);
}

float SliderGeometry::PositionForValue(int value) const {
    if (maximum_ == minimum_)
        return minimumEnd_;
    double fraction = static_cast<double>(std::clamp(value, minimum_, maximum_) - minimum_) /
                      static_cast<double>(maximum_ - minimum_);
    // For 0..100 on rows 94 to 18, value 25 lies at 94 - 0.25 * 76 = 75, and ValueForRow(75) gives
    // 25 back.
    return static_cast<float>(minimumEnd_ + fraction * (maximumEnd_ - minimumEnd_));
}

int SliderGeometry::ValueForRow(float y) const {
    if (maximumEnd_ == minimumEnd_)
        return minimum_;
    double fraction = (static_cast<double>(y) - minimumEnd_) / (maximumEnd_ - minimumEnd_);
    double value = minimum_ + fraction * (static_cast<double>(maximum_) - minimum_);
    return static_cast<int>(
        std::clamp(std::lround(value), static_cast<long>(minimum_), static_cast<long>(maximum_)));
}

PixelRect SliderGeometry::ThumbFrame(int value) const {
    float centre = std::round(PositionForValue(value));
    return {across_ - kThumbHalfAcross, centre - kThumbHalfAlong, across_ + kThumbHalfAcross,
            centre + kThumbHalfAlong};
}

PixelRect SliderGeometry::BarFrame() const {
    return {across_, maximumEnd_, across_, minimumEnd_};
}

PixelRect SliderGeometry::TrackFrame(int value) const {
    PixelRect thumb = ThumbFrame(value);
    return {thumb.left, maximumEnd_ - kThumbHalfAlong, thumb.right, minimumEnd_ + kThumbHalfAlong};
}

float SliderGeometry::HashRow(int i, int count) const {
    // Keeps the division below from having a zero divisor; three marks on rows 18 to 94 fall at
    // 18, 56 and 94.
    if (count < 2)
        return maximumEnd_;
    return std::round(maximumEnd_ + (minimumEnd_ - maximumEnd_) * static_cast<float>(i) /
                                        static_cast<float>(count - 1));
}
