// Where a vertical slider's parts lie, by the same rules as the platform's BSlider
// draws a vertical block-thumb slider: so that the LV2 UI's sliders look and answer
// the pointer as the add-on's panel does. Coordinates are the slider's own, pixels
// inclusive at both ends as the platform counts them.
#ifndef LV2_UI_SLIDER_GEOMETRY_H
#define LV2_UI_SLIDER_GEOMETRY_H

struct PixelRect {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(float x, float y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
};

class SliderGeometry {
public:
    // The thumb: across the bar and along it, from its centre.
    static constexpr float kThumbHalfAcross = 8;
    static constexpr float kThumbHalfAlong = 4;
    static constexpr float kHashLength = 4;

    // A slider of width x height pixels (its bounds 0..width-1, 0..height-1), values
    // minimum (bottom) to maximum (top), a label labelHeight pixels high over the bar.
    SliderGeometry(float width, float height, int minimum, int maximum, float labelHeight);

    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    float LabelHeight() const { return labelHeight_; }
    // The column the bar runs down.
    float Across() const { return across_; }
    // The rows of the thumb's centre at the minimum and at the maximum.
    float MinimumEnd() const { return minimumEnd_; }
    float MaximumEnd() const { return maximumEnd_; }

    // The thumb centre's row for a value (clamped), a fraction of a pixel where the
    // range has more values than the travel has pixels.
    float PositionForValue(int value) const;
    // The value whose place is nearest to row y.
    int ValueForRow(float y) const;
    PixelRect ThumbFrame(int value) const;
    // The bar, one pixel wide.
    PixelRect BarFrame() const;
    // What a press may grab: the thumb's width along its whole travel.
    PixelRect TrackFrame(int value) const;
    // Row of hash mark i of count, evenly from the maximum's end to the minimum's.
    float HashRow(int i, int count) const;

private:
    int minimum_, maximum_;
    float labelHeight_;
    float minimumEnd_ = 0, maximumEnd_ = 0, across_ = 0;
};

#endif
