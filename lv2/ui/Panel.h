// The UI's panel apart from any window system: where its sliders and its curve lie,
// the values they show, and what the pointer, the wheel and the keys do to them. A
// value the user sets goes out through the writer as the port's value; a value the
// host sets comes in through SetPortValue. Used by the UI thread only.
#ifndef LV2_UI_PANEL_H
#define LV2_UI_PANEL_H

#include "EqualizerBands.h"
#include "SliderGeometry.h"

#include <array>
#include <cstdint>
#include <functional>

class Panel {
public:
    // Ten band sliders, then the output level.
    static constexpr int kLevelSlider = kBandCount;
    static constexpr int kSliderCount = kBandCount + 1;
    static constexpr int kNone = -1;

    static constexpr int kDefaultWidth = 300;
    static constexpr int kDefaultHeight = 230;
    // The curve's dB range, top to bottom.
    static constexpr double kCurveTopDb = 18.0;
    static constexpr double kCurveBottomDb = -30.0;

    enum class Key { Up, Down, Home, End, Next, Previous };

    using Writer = std::function<void(uint32_t port, float value)>;

    // labelHeight: the height of the slider labels' font, as the platform's slider
    // measures it.
    Panel(float labelHeight, Writer writer);

    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // A value the host sets. Ports the panel does not show are ignored; the level
    // port becomes present with its first value.
    void SetPortValue(uint32_t port, float value);
    // The level port's index as the host names it, or absent (none).
    void SetLevelPort(uint32_t port);
    void SetLevelAbsent();
    bool HasLevel() const { return levelPort_ != kNoPort; }

    // The pointer and the keys; true where the panel's look changed.
    bool Press(float x, float y);
    bool Motion(float x, float y);
    bool Release(float x, float y);
    // Notches away from the user (up) positive, on the slider under (x, y).
    bool Wheel(float x, float y, int notches);
    bool KeyDown(Key key);

    // What is drawn.
    PixelRect SliderFrame(int slider) const;
    SliderGeometry Geometry(int slider) const;
    const char* Label(int slider) const;
    int Value(int slider) const { return values_[static_cast<std::size_t>(slider)]; }
    bool Enabled(int slider) const { return slider != kLevelSlider || HasLevel(); }
    int HashMarkCount(int slider) const;
    int Focus() const { return focus_; }
    bool Bypassed() const { return bypassed_; }
    std::array<int, kBandCount> Gains() const;
    double LevelDb() const;

    PixelRect CurveBox() const;
    // The curve's column for a frequency: band centres under their sliders' bars.
    double ColumnForHz(double hz) const;
    double HzForColumn(double x) const;
    double RowForDb(double db) const;

    // The slider at a point, or kNone.
    int SliderAt(float x, float y) const;

private:
    static constexpr uint32_t kNoPort = UINT32_MAX;

    bool SetValue(int slider, int value, bool write);
    int KeyIncrement(int slider) const;
    int Minimum(int slider) const;
    int Maximum(int slider) const;

    float labelHeight_;
    Writer writer_;
    int width_ = kDefaultWidth;
    int height_ = kDefaultHeight;
    std::array<int, kSliderCount> values_{};
    bool bypassed_ = false;
    uint32_t levelPort_ = kNoPort;
    bool levelMayCome_ = true; // no port map said the plug-in has no level
    int focus_ = kNone;
    int tracking_ = kNone;
    float grabOffset_ = 0;
};

#endif
