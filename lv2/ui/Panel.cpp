/*
 * Holds the panel's slider values, focus and drag, lays out its parts and turns pointer and key
 * input into values. User input goes through SetValue, which reports changes to the writer; host
 * values come in through SetPortValue and are not written back. The layout starts at CurveBox,
 * which sets where SliderFrame ends and so the size Geometry works with. A drag runs from Press
 * through Motion to Release, sharing tracking_ and grabOffset_.
 */
#include "Panel.h"

#include "UiPorts.h"

#include <algorithm>
#include <cmath>

namespace {

// The add-on panel's layout, in pixels: the sliders from the left, the level slider a
// little apart at their right, the response curve below them.
struct Layout {
    float firstSliderLeft;
    // Smaller than sliderWidth, so neighbouring frames overlap by 6 pixels.
    float sliderPitch; // from one slider's left to the next one's
    float sliderWidth;
    float sliderTop;
    float levelGap; // between the last band's slot and the level slider
    float minSliderHeight;
    float curveLeft;
    float curveRight;
    float curveHeight;
    float margin; // below the sliders and below the curve
};

constexpr Layout kLayout{
    .firstSliderLeft = 5,
    .sliderPitch = 25,
    .sliderWidth = 31,
    .sliderTop = 10,
    .levelGap = 9,
    .minSliderHeight = 60,
    .curveLeft = 3,
    .curveRight = 257,
    .curveHeight = 100,
    .margin = 7,
};

constexpr float kLevelLeft =
    kLayout.firstSliderLeft + kLayout.sliderPitch * kBandCount + kLayout.levelGap;

// The panel's sliders step the gain by 9 for a key; the level steps a dB.
constexpr int kGainKeyIncrement = 9;
// Slider values are whole numbers, so step 3 stands for 1.5 dB.
constexpr int kLevelSteps = 2; // slider steps per dB
constexpr int kLevelKeyIncrement = kLevelSteps;

} // namespace

Panel::Panel(float labelHeight, Writer writer)
    : labelHeight_(labelHeight), writer_(std::move(writer)) {}

// At least one pixel each way, whatever size is asked for.
void Panel::Resize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
}

// The level's limits are in slider steps, not dB, to match its stored value.
int Panel::Minimum(int slider) const {
    return slider == kLevelSlider ? static_cast<int>(kLevelMinDb) * kLevelSteps : kMinGain;
}

int Panel::Maximum(int slider) const {
    return slider == kLevelSlider ? static_cast<int>(kLevelMaxDb) * kLevelSteps : kMaxGain;
}

int Panel::KeyIncrement(int slider) const {
    return slider == kLevelSlider ? kLevelKeyIncrement : kGainKeyIncrement;
}

int Panel::HashMarkCount(int slider) const {
    // The bands as the panel marks them (ends and middle); the level every 6 dB.
    return slider == kLevelSlider ? static_cast<int>((kLevelMaxDb - kLevelMinDb) / 6) + 1 : 3;
}

const char* Panel::Label(int slider) const {
    return slider == kLevelSlider ? "out" : kBandLabels[static_cast<std::size_t>(slider)];
}

// The curve keeps to the bottom until the sliders would fall below their minimum height. At height
// 300 it spans rows 194 to 293; at height 100 its top stops at 77 and it shrinks to 77 to 93. The
// last max keeps the bottom from rising above the top.
PixelRect Panel::CurveBox() const {
    float bottom = static_cast<float>(height_) - kLayout.margin;
    float top = std::max(kLayout.sliderTop + kLayout.minSliderHeight + kLayout.margin,
                         bottom - kLayout.curveHeight + 1);
    return {kLayout.curveLeft, top, kLayout.curveRight, std::max(top, bottom)};
}

PixelRect Panel::SliderFrame(int slider) const {
    float left = slider == kLevelSlider
                     ? kLevelLeft
                     : kLayout.firstSliderLeft + kLayout.sliderPitch * static_cast<float>(slider);
    float bottom = CurveBox().top - kLayout.margin;
    // Edges are inclusive: the first slider covers columns 5 to 35, which is 31 pixels.
    return {left, kLayout.sliderTop, left + kLayout.sliderWidth - 1, bottom};
}

SliderGeometry Panel::Geometry(int slider) const {
    PixelRect f = SliderFrame(slider);
    return {f.right - f.left + 1, f.bottom - f.top + 1, Minimum(slider), Maximum(slider),
            labelHeight_};
}

// Logarithmic, with the first band's centre on the middle of its slider: each doubling of the
// frequency moves 25 pixels right. HzForColumn is the exact inverse, and the two must change
// together.
double Panel::ColumnForHz(double hz) const {
    double firstBar = kLayout.firstSliderLeft + Geometry(0).Across();
    return firstBar + kLayout.sliderPitch * std::log2(hz / kBandCentresHz[0]);
}

double Panel::HzForColumn(double x) const {
    double firstBar = kLayout.firstSliderLeft + Geometry(0).Across();
    return kBandCentresHz[0] * std::exp2((x - firstBar) / kLayout.sliderPitch);
}

// Rows grow downwards, so the highest dB lands on the top row. Values outside the scale are held
// at its edge, two pixels inside the box.
double Panel::RowForDb(double db) const {
    PixelRect box = CurveBox();
    double top = box.top + 2, bottom = box.bottom - 2;
    db = std::clamp(db, kCurveBottomDb, kCurveTopDb);
    return top + (kCurveTopDb - db) / (kCurveTopDb - kCurveBottomDb) * (bottom - top);
}

std::array<int, kBandCount> Panel::Gains() const {
    std::array<int, kBandCount> gains{};
    std::copy_n(values_.begin(), kBandCount, gains.begin());
    return gains;
}

// Without a level port the curve is drawn as if the level were 0 dB.
double Panel::LevelDb() const {
    return HasLevel() ? values_[kLevelSlider] / static_cast<double>(kLevelSteps) : 0.0;
}

// Where two frames overlap the lower index wins: column 32 lies in sliders 0 and 1 and gives 0.
int Panel::SliderAt(float x, float y) const {
    for (int i = 0; i < kSliderCount; i++)
        if (SliderFrame(i).Contains(x, y))
            return i;
    return kNone;
}

void Panel::SetLevelPort(uint32_t port) {
    levelPort_ = port;
    levelMayCome_ = false;
}

void Panel::SetLevelAbsent() {
    levelPort_ = kNoPort;
    levelMayCome_ = false;
}

// Takes a value from the host. A slider being dragged ignores it, so that a late value does not
// pull the thumb away from the pointer.
void Panel::SetPortValue(uint32_t port, float value) {
    // NaN passes through clamp unchanged and has no meaningful rounding to an integer.
    if (std::isnan(value))
        return;
    if (port >= kFirstGain && port < kFirstGain + kBandCount) {
        int band = static_cast<int>(port - kFirstGain);
        if (band != tracking_)
            SetValue(band,
                     static_cast<int>(std::lround(std::clamp(value, static_cast<float>(kMinGain),
                                                             static_cast<float>(kMaxGain)))),
                     false);
        return;
    }
    if (port == kEnabled) {
        bypassed_ = !(value > 0);
        return;
    }
    // A level port not yet known is adopted from the first value that comes on kLevelPort, unless
    // SetLevelPort or SetLevelAbsent has settled the matter.
    if (port == levelPort_ || (levelPort_ == kNoPort && levelMayCome_ && port == kLevelPort)) {
        levelPort_ = port;
        if (tracking_ != kLevelSlider)
            SetValue(kLevelSlider,
                     static_cast<int>(std::lround(std::clamp(value, kLevelMinDb, kLevelMaxDb) *
                                                  static_cast<float>(kLevelSteps))),
                     false);
    }
}

// Every change of a slider value passes here. It clamps, returns whether the value changed, and
// calls the writer only for a real change with write set, so host values are not echoed.
bool Panel::SetValue(int slider, int value, bool write) {
    value = std::clamp(value, Minimum(slider), Maximum(slider));
    int& current = values_[static_cast<std::size_t>(slider)];
    if (value == current)
        return false;
    current = value;
    if (!write || !writer_)
        return true;
    // The port takes dB, so steps are converted back: 3 is written as 1.5.
    if (slider == kLevelSlider)
        writer_(levelPort_, static_cast<float>(value) / static_cast<float>(kLevelSteps));
    else
        writer_(kFirstGain + static_cast<uint32_t>(slider), static_cast<float>(value));
    return true;
}

// Focuses the slider pressed and may start a drag. The result is true when the focus or the value
// changed.
bool Panel::Press(float x, float y) {
    int slider = SliderAt(x, y);
    if (slider == kNone || !Enabled(slider))
        return false;
    bool changed = focus_ != slider;
    focus_ = slider;
    PixelRect frame = SliderFrame(slider);
    SliderGeometry g = Geometry(slider);
    float sx = x - frame.left, sy = y - frame.top;
    int value = Value(slider);
    if (g.ThumbFrame(value).Contains(sx, sy)) {
        // The thumb keeps its place under the pointer.
        grabOffset_ = g.PositionForValue(value) - sy;
        tracking_ = slider;
        return changed;
    }
    // A press in the frame but off the track, such as on the label, only moves the focus.
    if (!g.TrackFrame(value).Contains(sx, sy))
        return changed;
    grabOffset_ = 0;
    tracking_ = slider;
    return SetValue(slider, g.ValueForRow(sy), true) || changed;
}

bool Panel::Motion(float, float y) {
    if (tracking_ == kNone)
        return false;
    PixelRect frame = SliderFrame(tracking_);
    return SetValue(tracking_, Geometry(tracking_).ValueForRow(y - frame.top + grabOffset_), true);
}

bool Panel::Release(float x, float y) {
    if (tracking_ == kNone)
        return false;
    // Must come before tracking_ is cleared, since Motion does nothing without a drag.
    bool changed = Motion(x, y);
    tracking_ = kNone;
    return changed;
}

// Moves the slider under the pointer, or the focused one when the pointer is over none. A notch
// counts as one key step, 9 for a gain.
bool Panel::Wheel(float x, float y, int notches) {
    int slider = SliderAt(x, y);
    if (slider == kNone)
        slider = focus_;
    if (slider == kNone || !Enabled(slider) || slider == tracking_ || notches == 0)
        return false;
    return SetValue(slider, Value(slider) + notches * KeyIncrement(slider), true);
}

bool Panel::KeyDown(Key key) {
    if (key == Key::Next || key == Key::Previous) {
        // Adding the count less one, modulo the count, steps back by one without going negative.
        int step = key == Key::Next ? 1 : kSliderCount - 1;
        int next = focus_ == kNone ? (key == Key::Next ? 0 : kSliderCount - 1)
                                   : (focus_ + step) % kSliderCount;
        // Steps over a disabled slider in the direction of travel.
        if (!Enabled(next))
            next = (next + step) % kSliderCount;
        focus_ = next;
        return true;
    }
    // Keys leave a slider alone while the pointer is dragging it.
    if (focus_ == kNone || focus_ == tracking_)
        return false;
    int value = Value(focus_);
    switch (key) {
    case Key::Up:
        value += KeyIncrement(focus_);
        break;
    case Key::Down:
        value -= KeyIncrement(focus_);
        break;
    case Key::Home:
        value = Minimum(focus_);
        break;
    case Key::End:
        value = Maximum(focus_);
        break;
    default:
        break;
    }
    // Steps past either end are clamped in SetValue.
    return SetValue(focus_, value, true);
}
