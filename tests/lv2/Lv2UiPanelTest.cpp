// The plug-in UI's panel without a window: its sliders placed as the platform's
// sliders place theirs, its curve as the plug-in sounds, what the pointer, the wheel
// and the keys write to the ports, and the values the host sets; and the UI module
// exporting its descriptor alone, without the platform library.

#include "BankResponse.h"
#include "Lv2Apps.h"
#include "Lv2Host.h"
#include "Panel.h"
#include "PanelPainter.h"
#include "UiPorts.h"

#include <Slider.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Write {
    uint32_t port;
    float value;
    bool operator==(const Write&) const = default;
};

class PanelTest : public ::testing::Test {
protected:
    PanelTest()
        : panel(painter.LabelHeight(), [this](uint32_t p, float v) {
              writes.push_back({p, v});
          }) {}

    // The window point of a slider's thumb centre.
    std::pair<float, float> Thumb(int slider) const {
        PixelRect f = panel.SliderFrame(slider);
        SliderGeometry g = panel.Geometry(slider);
        return {f.left + g.Across(), f.top + std::round(g.PositionForValue(panel.Value(slider)))};
    }
    float RowFor(int slider, int value) const {
        return panel.SliderFrame(slider).top + panel.Geometry(slider).PositionForValue(value);
    }

    PanelPainter painter;
    std::vector<Write> writes;
    Panel panel;
};

// The add-on panel's slider (31 by 97 pixels, -99..99) and ours agree on every
// value's place, the thumb, the bar and the value of every row.
TEST_F(PanelTest, SlidersPlaceValuesAsThePlatformsSlider) {
    BSlider slider(BRect(0, 0, 30, 96), "", "31", nullptr, kMinGain, kMaxGain, B_VERTICAL);
    slider.SetBarThickness(1.0);
    SliderGeometry ours(31, 97, kMinGain, kMaxGain, painter.LabelHeight());
    for (int v = kMinGain; v <= kMaxGain; v++) {
        slider.SetValue(v);
        BRect thumb = slider.ThumbFrame();
        PixelRect mine = ours.ThumbFrame(v);
        ASSERT_EQ(thumb.top, mine.top) << v;
        ASSERT_EQ(thumb.bottom, mine.bottom) << v;
        ASSERT_EQ(thumb.left, mine.left) << v;
        ASSERT_EQ(thumb.right, mine.right) << v;
    }
    for (float y = -5; y < 105; y += 0.5f)
        ASSERT_EQ(slider.ValueForPoint(BPoint(15, y)), ours.ValueForRow(y)) << y;
    BRect bar = slider.BarFrame();
    PixelRect mine = ours.BarFrame();
    EXPECT_EQ(bar.top, mine.top);
    EXPECT_EQ(bar.bottom, mine.bottom);
    EXPECT_EQ(bar.left, mine.left);
}

// The curve is the plug-in's sound: its response at a gain set agrees with the DFT of
// the plug-in's impulse response at 44100 Hz within 0.01 dB.
TEST(BankResponseTest, CurveIsThePluginsResponse) {
    const std::array<std::array<int, kBandCount>, 3> sets = {{
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {99, -99, 99, -99, 99, -99, 99, -99, 99, -99},
        {60, 40, 10, -5, -20, -20, -5, 10, 30, 45},
    }};
    const std::vector<double> hz = {25, 31.25, 47, 100, 333, 1000, 2500, 6000, 12000, 16000, 19000};
    BankResponse response;
    response.SetFrequencies(hz);
    Lv2World world;
    for (const auto& gains : sets) {
        Lv2Instance eq(world, 44100);
        ASSERT_TRUE(eq.ok());
        const auto symbols = GainSymbols();
        for (int i = 0; i < kBandCount; i++)
            eq.Set(symbols[static_cast<std::size_t>(i)],
                   static_cast<float>(gains[static_cast<std::size_t>(i)]));
        eq.Activate();
        const uint32_t frames = 1u << 17;
        std::vector<float> in(frames, 0.0f), out(frames), outR(frames);
        in[0] = 0.5f;
        eq.Run(in.data(), in.data(), out.data(), outR.data(), frames);
        std::vector<double> curve;
        response.MagnitudesDb(gains, 0.0, curve);
        for (std::size_t k = 0; k < hz.size(); k++) {
            std::complex<double> sum = 0;
            double w = 2 * std::numbers::pi * hz[k] / 44100.0;
            for (uint32_t n = 0; n < frames; n++)
                sum += static_cast<double>(out[n]) * std::polar(1.0, -w * n);
            double measured = 20 * std::log10(std::abs(sum) / 0.5);
            EXPECT_NEAR(curve[k], measured, 0.01) << hz[k] << " Hz";
        }
    }
    // The level moves the whole curve.
    std::vector<double> flat, lower;
    response.MagnitudesDb({}, 0.0, flat);
    response.MagnitudesDb({}, -6.5, lower);
    for (std::size_t k = 0; k < flat.size(); k++)
        EXPECT_NEAR(lower[k], flat[k] - 6.5, 1e-9);
}

// The curve's columns put each band's centre under its slider's bar.
TEST_F(PanelTest, CurveColumnsLieUnderTheBars) {
    for (int i = 0; i < kBandCount; i++) {
        PixelRect f = panel.SliderFrame(i);
        EXPECT_DOUBLE_EQ(panel.ColumnForHz(kBandCentresHz[static_cast<std::size_t>(i)]),
                         f.left + panel.Geometry(i).Across());
    }
    std::vector<double> columns = PanelPainter::CurveColumns(panel);
    ASSERT_FALSE(columns.empty());
    EXPECT_LT(columns.front(), 25.0);
    EXPECT_GT(columns.back(), 19000.0);
    EXPECT_LT(columns.back(), BankResponse::kDesignRate / 2);
}

// A drag from the thumb writes each value it passes through to the band's port; a press
// on the bar away from the thumb jumps there; the values stay in range.
TEST_F(PanelTest, DragWritesTheBandsPort) {
    auto [x, y] = Thumb(3);
    EXPECT_TRUE(panel.Press(x, y));
    EXPECT_TRUE(writes.empty()) << "a press on the thumb keeps its value";
    EXPECT_EQ(panel.Focus(), 3);
    panel.Motion(x, RowFor(3, 50));
    panel.Motion(x + 40, RowFor(3, 70)); // off the slider sideways: the drag holds
    panel.Release(x, y - 500);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], (Write{kFirstGain + 3, 50}));
    EXPECT_EQ(writes[1], (Write{kFirstGain + 3, 70}));
    EXPECT_EQ(writes[2], (Write{kFirstGain + 3, 99}));
    EXPECT_EQ(panel.Value(3), 99);

    writes.clear();
    PixelRect f = panel.SliderFrame(7);
    panel.Press(f.left + panel.Geometry(7).Across(), RowFor(7, -40));
    panel.Release(f.left + panel.Geometry(7).Across(), RowFor(7, -40));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (Write{kFirstGain + 7, -40}));
}

// The wheel steps the slider under the pointer by the panel's key increment, the keys
// step the focused one and go to the ends; Tab moves the focus along.
TEST_F(PanelTest, WheelAndKeysStepByThePanelsIncrement) {
    const auto thumb = Thumb(5);
    const float x = thumb.first, y = thumb.second;
    struct Case {
        const char* what;
        std::function<void()> act;
        Write expected;
    };
    const std::vector<Case> cases = {
        {"wheel up", [&] { panel.Wheel(x, y, 1); }, {kFirstGain + 5, 9}},
        {"wheel up twice", [&] { panel.Wheel(x, y, 2); }, {kFirstGain + 5, 27}},
        {"wheel down", [&] { panel.Wheel(x, y, -1); }, {kFirstGain + 5, 18}},
        {"press, key up",
         [&] {
             panel.Press(x, Thumb(5).second);
             panel.Release(x, Thumb(5).second);
             panel.KeyDown(Panel::Key::Up);
         },
         {kFirstGain + 5, 27}},
        {"key down", [&] { panel.KeyDown(Panel::Key::Down); }, {kFirstGain + 5, 18}},
        {"home", [&] { panel.KeyDown(Panel::Key::Home); }, {kFirstGain + 5, -99}},
        {"end", [&] { panel.KeyDown(Panel::Key::End); }, {kFirstGain + 5, 99}},
        {"tab, key down",
         [&] {
             panel.KeyDown(Panel::Key::Next);
             panel.KeyDown(Panel::Key::Down);
         },
         {kFirstGain + 6, -9}},
        {"back tab twice, down",
         [&] {
             panel.KeyDown(Panel::Key::Previous);
             panel.KeyDown(Panel::Key::Previous);
             panel.KeyDown(Panel::Key::Down);
         },
         {kFirstGain + 4, -9}},
    };
    for (const Case& c : cases) {
        writes.clear();
        c.act();
        ASSERT_EQ(writes.size(), 1u) << c.what;
        EXPECT_EQ(writes[0], c.expected) << c.what;
    }
    // At an end a further step writes nothing.
    panel.KeyDown(Panel::Key::Home);
    writes.clear();
    panel.KeyDown(Panel::Key::Down);
    EXPECT_TRUE(writes.empty());
}

// A value the host sets moves the slider and writes nothing back; out-of-range values
// are clamped, not-a-number ignored; the switch shows as bypassed.
TEST_F(PanelTest, HostValuesMoveTheSliders) {
    panel.SetPortValue(kFirstGain + 2, 37.4f);
    panel.SetPortValue(kFirstGain + 9, 500.0f);
    panel.SetPortValue(kFirstGain + 0, -500.0f);
    panel.SetPortValue(kFirstGain + 1, 12.0f);
    panel.SetPortValue(kFirstGain + 1, std::nanf(""));
    panel.SetPortValue(kEnabled, 0.0f);
    EXPECT_EQ(panel.Value(2), 37);
    EXPECT_EQ(panel.Value(9), 99);
    EXPECT_EQ(panel.Value(0), -99);
    EXPECT_EQ(panel.Value(1), 12);
    EXPECT_TRUE(panel.Bypassed());
    EXPECT_TRUE(writes.empty());
    // A drag holds its slider against the host's echoes until it ends.
    auto [x, y] = Thumb(2);
    panel.Press(x, y);
    panel.SetPortValue(kFirstGain + 2, -80.0f);
    EXPECT_EQ(panel.Value(2), 37);
    panel.Release(x, y);
    panel.SetPortValue(kFirstGain + 2, -80.0f);
    EXPECT_EQ(panel.Value(2), -80);
}

// Without the level port the level slider is shown disabled and nothing is written to
// it; once the host sends its value (or names its index) it works in dB steps.
TEST_F(PanelTest, LevelWorksOnlyWhereThePluginHasIt) {
    int level = Panel::kLevelSlider;
    EXPECT_FALSE(panel.Enabled(level));
    auto [x, y] = Thumb(level);
    panel.Press(x, y);
    panel.Motion(x, y - 30);
    panel.Release(x, y - 30);
    panel.Wheel(x, y, 3);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(panel.LevelDb(), 0.0);

    panel.SetPortValue(kLevelPort, -3.5f);
    EXPECT_TRUE(panel.Enabled(level));
    EXPECT_EQ(panel.LevelDb(), -3.5);
    panel.Wheel(x, y, 2);
    ASSERT_EQ(writes.size(), 1u);
    panel.Press(Thumb(level).first, Thumb(level).second);
    panel.Release(Thumb(level).first, Thumb(level).second);
    EXPECT_EQ(writes[0], (Write{kLevelPort, -1.5f}));
    panel.KeyDown(Panel::Key::End);
    EXPECT_EQ(writes.back(), (Write{kLevelPort, kLevelMaxDb}));

    // A host's port map that has no level keeps the slider off even if index 15 speaks.
    Panel other(painter.LabelHeight(), [this](uint32_t p, float v) { writes.push_back({p, v}); });
    other.SetLevelAbsent();
    other.SetPortValue(kLevelPort, 4.0f);
    EXPECT_FALSE(other.Enabled(level));
    // One that names another index is followed.
    Panel mapped(painter.LabelHeight(), [this](uint32_t p, float v) { writes.push_back({p, v}); });
    mapped.SetLevelPort(21);
    mapped.SetPortValue(21, 6.0f);
    EXPECT_EQ(mapped.LevelDb(), 6.0);
    writes.clear();
    mapped.KeyDown(Panel::Key::Previous); // the focus wraps to the level
    mapped.KeyDown(Panel::Key::Down);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (Write{21, 5.0f}));
}

// The UI module exports lv2ui_descriptor alone and needs no library of the platform's.
TEST(UiModuleTest, ExportsTheDescriptorAloneWithoutThePlatform) {
    const std::string module = std::string(EQ_LV2_BUNDLE_DIR) + "/graphical-equalizer-ui.so";
    std::string symbols = ShellOutput("nm -D --defined-only '" + module + "' | awk '{print $3}'");
    EXPECT_EQ(symbols, "lv2ui_descriptor\n");
    std::string needed = ShellOutput("readelf -d '" + module + "' | grep NEEDED");
    EXPECT_NE(needed.find("libcairo"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("platform"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("libX11"), std::string::npos) << needed;
}

} // namespace
