// The plug-in as an LV2 host drives it, through lilv: rates, exact band sums, in-place
// buffers, block sizes, gain ramps, the bypass fade, and controls and samples out of
// bounds.

#include "Lv2Host.h"
#include "EqualizerBands.h"
#include "Kernels.h"
#include "RateDesign.h"
#include "RateKernel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Gains = std::array<int, kBandCount>;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The band sum of the filter bank from clear filters, with constant gains: the rate's
// design (at 44100 Hz the stored rows) in the plain build of the float loops, the
// reference every build of them agrees with.
Stereo BandSum(double rate, const Gains& gains, const Stereo& in) {
    FilterBankState bank{};
    for (int i = 0; i < kBandCount; i++)
        bank.gainFactor[i] = static_cast<float>(gains[i]) / 100.0f;
    Stereo out(in.frames());
    const FloatBuffers io{in.left.data(), in.right.data(), out.left.data(), out.right.data()};
    RateDesign design;
    EXPECT_TRUE(DesignForRate(rate, design));
    auto rates = std::make_unique<RateBank>();
    rates->Set(design);
    RunRateBankPlain(*rates, bank, io, static_cast<int32_t>(in.frames()), nullptr);
    return out;
}

void SetGains(Lv2Instance& eq, const Gains& gains) {
    const auto symbols = GainSymbols();
    for (int i = 0; i < kBandCount; i++)
        eq.Set(symbols[static_cast<std::size_t>(i)], static_cast<float>(gains[i]));
}

// The first frame from..to at which a and b differ in their bits, or -1.
long FirstDifference(const Stereo& a, const Stereo& b, std::size_t from, std::size_t to) {
    for (std::size_t f = from; f < to; f++)
        if (std::memcmp(&a.left[f], &b.left[f], sizeof(float)) != 0 ||
            std::memcmp(&a.right[f], &b.right[f], sizeof(float)) != 0)
            return static_cast<long>(f);
    return -1;
}

class Lv2HostTest : public ::testing::Test {
protected:
    Lv2World world;
};

const Gains kSomeGains = {40, -30, 99, -99, 0, 12, -5, 70, -60, 25};
const Gains kOtherGains = {-10, 55, -99, 99, 30, 0, 45, -70, 60, -25};

TEST_F(Lv2HostTest, RatesOutsideTheRangeAreRefused) {
    struct Case {
        double rate;
        bool accepted;
    };
    for (const Case& c :
         {Case{8000, true}, Case{11025, true}, Case{16000, true}, Case{22050, true},
          Case{44100, true}, Case{192000, true}, Case{352800, true}, Case{384000, true},
          Case{705600, true}, Case{768000, true}, Case{7999.9, false}, Case{768000.5, false},
          Case{0, false}, Case{-44100, false}, Case{std::nan(""), false},
          Case{std::numeric_limits<double>::infinity(), false}}) {
        Lv2Instance eq(world, c.rate);
        EXPECT_EQ(eq.ok(), c.accepted) << c.rate;
    }
}

// Constant gains: the output is the filter bank's band sum, bit for bit, at every rate,
// from the first frame of the first run.
TEST_F(Lv2HostTest, ConstantGainsGiveExactlyTheBandSum) {
    const Stereo in = StereoNoise(20000, 0.9f, 1);
    for (double rate :
         {8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 768000.0}) {
        Lv2Instance eq(world, rate);
        ASSERT_TRUE(eq.ok());
        SetGains(eq, kSomeGains);
        Stereo out(in.frames());
        eq.Process(in, out, 0, in.frames(), 333);
        EXPECT_EQ(FirstDifference(out, BandSum(rate, kSomeGains, in), 0, in.frames()), -1) << rate;
    }
}

// The same schedule of input, gain changes and bypass toggles at run boundaries, run
// with each block size and in place: the same output.
TEST_F(Lv2HostTest, BlockSizesAndInPlaceBuffersGiveTheSameOutput) {
    constexpr std::size_t kStep = 7 * 4096; // a multiple of every block size
    const Stereo in = StereoNoise(4 * kStep, 0.7f, 2);
    auto run = [&](uint32_t block, bool inPlace) {
        Lv2Instance eq(world, 48000);
        Stereo out = inPlace ? in : Stereo(in.frames());
        const Stereo& source = inPlace ? out : in;
        SetGains(eq, kSomeGains);
        eq.Process(source, out, 0, kStep, block);
        SetGains(eq, kOtherGains);
        eq.Process(source, out, kStep, kStep, block);
        eq.Set("enabled", 0);
        eq.Process(source, out, 2 * kStep, kStep, block);
        eq.Set("enabled", 1);
        SetGains(eq, kSomeGains);
        eq.Process(source, out, 3 * kStep, kStep, block);
        return out;
    };
    const Stereo reference = run(4096, false);
    for (uint32_t block : {1u, 7u, 64u, 4096u})
        for (bool inPlace : {false, true}) {
            if (block == 4096 && !inPlace)
                continue;
            EXPECT_EQ(FirstDifference(run(block, inPlace), reference, 0, in.frames()), -1)
                << "block " << block << (inPlace ? ", in place" : "");
        }
}

// One band's gain changes: the output is the old band sum up to the change, then moves
// linearly to the new one over 1024 frames, and is exactly the new one from the 1024th
// frame on. Runs of 100 frames, so the ramp spans runs.
TEST_F(Lv2HostTest, AGainChangeRampsOver1024FramesThenHoldsTheNewFactor) {
    constexpr std::size_t kChange = 5000;
    const Stereo in = StereoNoise(kChange + 4000, 0.5f, 3);
    Gains before = kSomeGains;
    Gains after = kSomeGains;
    after[5] = -80;
    const Stereo old = BandSum(44100, before, in);
    const Stereo next = BandSum(44100, after, in);

    Lv2Instance eq(world, 44100);
    Stereo out(in.frames());
    SetGains(eq, before);
    eq.Process(in, out, 0, kChange, 100);
    SetGains(eq, after);
    eq.Process(in, out, kChange, in.frames() - kChange, 100);

    EXPECT_EQ(FirstDifference(out, old, 0, kChange), -1);
    for (std::size_t k = 0; k + 1 < 1024; k++) {
        const std::size_t f = kChange + k;
        const float w = static_cast<float>(k + 1) / 1024.0f;
        for (auto [o, a, b] : {std::array{out.left[f], old.left[f], next.left[f]},
                               std::array{out.right[f], old.right[f], next.right[f]}}) {
            const float expected = a + (b - a) * w;
            ASSERT_NEAR(o, expected, 1e-6f) << "frame " << k << " of the ramp";
        }
    }
    EXPECT_EQ(FirstDifference(out, next, kChange + 1023, in.frames()), -1);
}

// A change during a ramp starts a new one from where the factor is: no step, and the
// new factor exactly 1024 frames after the later change. Band 0 goes 0 -> 80 at frame
// 1000 and, 300 frames into that ramp, on to -60; the output is linear in its factor.
TEST_F(Lv2HostTest, AChangeDuringARampGoesOnFromWhereTheFactorIs) {
    const Stereo in = StereoNoise(6000, 0.5f, 4);
    Gains gains = kSomeGains;
    gains[0] = 0;
    const Stereo at0 = BandSum(96000, gains, in);
    gains[0] = 80;
    const Stereo at80 = BandSum(96000, gains, in);
    gains[0] = -60;
    const Stereo final = BandSum(96000, gains, in);

    Lv2Instance eq(world, 96000);
    Stereo out(in.frames());
    gains[0] = 0;
    SetGains(eq, gains);
    eq.Process(in, out, 0, 1000, 64);
    eq.Set("gain_31", 80);
    eq.Process(in, out, 1000, 300, 64);
    eq.Set("gain_31", -60);
    eq.Process(in, out, 1300, in.frames() - 1300, 64);

    // Band 0's factor at each frame: 0.8 n / 1024 for the first 300 frames of the first
    // ramp, then from there to -0.6 over 1024 frames.
    const double reached = 0.8 * 300 / 1024;
    for (std::size_t f = 1000; f < 1300 + 1023; f++) {
        const double factor = f < 1300 ? 0.8 * double(f - 999) / 1024
                                       : reached + (-0.6 - reached) * double(f - 1299) / 1024;
        for (auto [o, a, b] : {std::array{out.left[f], at0.left[f], at80.left[f]},
                               std::array{out.right[f], at0.right[f], at80.right[f]}})
            ASSERT_NEAR(o, a + (b - a) * factor / 0.8, 1e-6) << "frame " << f;
    }
    EXPECT_EQ(FirstDifference(out, final, 1300 + 1023, in.frames()), -1);
}

// Bypass: over 1024 frames from the band sum to the input, then the input exactly;
// enabled again, from the input to the band sum of filters started afresh, then that.
TEST_F(Lv2HostTest, BypassFadesThenPassesTheInputUnchanged) {
    constexpr std::size_t kOff = 3000;
    constexpr std::size_t kOn = 9000;
    const Stereo in = StereoNoise(14000, 0.8f, 5);
    for (bool inPlace : {false, true}) {
        Lv2Instance eq(world, 44100);
        SetGains(eq, kSomeGains);
        Stereo out = inPlace ? in : Stereo(in.frames());
        const Stereo& source = inPlace ? out : in;
        eq.Process(source, out, 0, kOff, 256);
        eq.Set("enabled", 0);
        eq.Process(source, out, kOff, kOn - kOff, 256);
        eq.Set("enabled", 1);
        eq.Process(source, out, kOn, in.frames() - kOn, 256);

        const Stereo wet = BandSum(44100, kSomeGains, in);
        Stereo tail(in.frames() - kOn);
        std::copy(in.left.begin() + kOn, in.left.end(), tail.left.begin());
        std::copy(in.right.begin() + kOn, in.right.end(), tail.right.begin());
        const Stereo resumed = BandSum(44100, kSomeGains, tail);

        EXPECT_EQ(FirstDifference(out, wet, 0, kOff), -1);
        for (std::size_t k = 0; k + 1 < 1024; k++) {
            const std::size_t f = kOff + k;
            const float w = 1.0f - static_cast<float>(k + 1) / 1024.0f; // the wet share
            ASSERT_NEAR(out.left[f], wet.left[f] * w + in.left[f] * (1 - w), 1e-6f) << k;
            ASSERT_NEAR(out.right[f], wet.right[f] * w + in.right[f] * (1 - w), 1e-6f) << k;
        }
        EXPECT_EQ(FirstDifference(out, in, kOff + 1023, kOn), -1) << inPlace;
        for (std::size_t k = 0; k + 1 < 1024; k++) {
            const std::size_t f = kOn + k;
            const float w = static_cast<float>(k + 1) / 1024.0f;
            ASSERT_NEAR(out.left[f], resumed.left[k] * w + in.left[f] * (1 - w), 1e-6f) << k;
        }
        Stereo late(in.frames() - kOn);
        std::copy(out.left.begin() + kOn, out.left.end(), late.left.begin());
        std::copy(out.right.begin() + kOn, out.right.end(), late.right.begin());
        EXPECT_EQ(FirstDifference(late, resumed, 1023, late.frames()), -1) << inPlace;
    }
}

// Control values out of range or not numbers: clamped and rounded, or (NaN) the last
// value kept; the output is the band sum of the gain the plug-in takes.
TEST_F(Lv2HostTest, ControlsOutOfRangeAreClampedAndNaNKeepsTheLastValue) {
    struct Case {
        float first;  // at the first run
        float second; // from the second run on
        int taken;    // the gain in effect from the second run on
    };
    const Case cases[] = {
        {150, 150, 99},     {-1e9f, -1e9f, -99},  {kInf, kInf, 99}, {-kInf, -kInf, -99},
        {12.4f, 12.4f, 12}, {12.6f, -12.6f, -13}, {40, kNaN, 40},   {kNaN, kNaN, 0},
    };
    const Stereo in = StereoNoise(4000, 0.5f, 6);
    for (const Case& c : cases) {
        Lv2Instance eq(world, 44100);
        Stereo out(in.frames());
        eq.Set("gain_250", c.first);
        eq.Process(in, out, 0, 1, 1);
        eq.Set("gain_250", c.second);
        eq.Process(in, out, 1, 2000, 1000);
        // Past any ramp: the band sum of the gain taken.
        Gains gains{};
        gains[3] = c.taken;
        eq.Process(in, out, 2001, in.frames() - 2001, 1000);
        EXPECT_EQ(FirstDifference(out, BandSum(44100, gains, in), 1030, in.frames()), -1)
            << c.first << " then " << c.second;
    }
}

TEST_F(Lv2HostTest, EnabledAboveZeroIsOnAndNaNKeepsTheLastValue) {
    struct Case {
        float value;
        bool on;
    };
    const Stereo in = StereoNoise(3000, 0.5f, 7);
    const Stereo wet = BandSum(44100, Gains{}, in);
    for (const Case& c : {Case{0.3f, true}, Case{1, true}, Case{0, false}, Case{-1, false},
                          Case{kNaN, true}, Case{kInf, true}}) {
        Lv2Instance eq(world, 44100);
        Stereo out(in.frames());
        eq.Set("enabled", c.value);
        eq.Process(in, out, 0, in.frames(), 512);
        EXPECT_EQ(FirstDifference(out, c.on ? wet : in, 0, in.frames()), -1) << c.value;
    }
}

// Samples that are not numbers, infinite or beyond 1e30 count as 0: the output stays
// finite, and neither that run nor any later one differs from the same input with 0
// in their place.
TEST_F(Lv2HostTest, BadSamplesCountAsZeroAndPoisonNothing) {
    const float bad[] = {kNaN, kInf, -kInf, 1e31f, -std::numeric_limits<float>::max()};
    Stereo in = StereoNoise(8000, 0.5f, 8);
    Stereo cleaned = in;
    for (std::size_t k = 0; k < 40; k++) {
        const std::size_t f = 2000 + 37 * k;
        (k % 2 ? in.left : in.right)[f] = bad[k % 5];
        (k % 2 ? cleaned.left : cleaned.right)[f] = 0.0f;
    }
    in.left[7000] = 1e30f; // at the limit: taken as it is
    cleaned.left[7000] = 1e30f;
    Lv2Instance eq(world, 48000);
    SetGains(eq, kSomeGains);
    Stereo out(in.frames());
    eq.Process(in, out, 0, in.frames(), 500);
    for (std::size_t f = 0; f < in.frames(); f++)
        ASSERT_TRUE(std::isfinite(out.left[f]) && std::isfinite(out.right[f])) << f;
    EXPECT_EQ(FirstDifference(out, BandSum(48000, kSomeGains, cleaned), 0, in.frames()), -1);
}

// The output level scales the band sum: from the first run at once, later over 1024
// frames and then exactly; out of range clamped to -24..12 dB, NaN keeps the last value.
TEST_F(Lv2HostTest, TheLevelScalesTheBandSumAndRampsOver1024Frames) {
    const Stereo in = StereoNoise(8000, 0.5f, 11);
    struct Case {
        float first, second; // dB at the first run, then from frame 3000 on
        double from, to;     // the factors they are taken as
    };
    const Case cases[] = {
        {-6, 6, 0.5011872336, 1.9952623150},
        {0, -24, 1.0, 0.0630957344},
        {100, -1e9f, 3.9810717055, 0.0630957344},
        {kInf, kNaN, 3.9810717055, 3.9810717055},
        {-12, 0, 0.2511886432, 1.0},
    };
    for (double rate : {44100.0, 96000.0}) {
        const Stereo wet = BandSum(rate, kSomeGains, in);
        for (const Case& c : cases) {
            Lv2Instance eq(world, rate);
            SetGains(eq, kSomeGains);
            eq.Set("level", c.first);
            Stereo out(in.frames());
            eq.Process(in, out, 0, 3000, 256);
            eq.Set("level", c.second);
            eq.Process(in, out, 3000, in.frames() - 3000, 256);
            for (std::size_t f = 0; f < in.frames(); f++) {
                const double n = f < 3000 ? 0 : std::min<double>(1024, double(f - 2999));
                const double factor = c.from + (c.to - c.from) * n / 1024;
                ASSERT_NEAR(out.left[f], wet.left[f] * factor, 1e-6 * (1 + std::fabs(wet.left[f])))
                    << "frame " << f << ", level " << c.first << " then " << c.second;
                ASSERT_NEAR(out.right[f], wet.right[f] * factor,
                            1e-6 * (1 + std::fabs(wet.right[f])))
                    << "frame " << f;
            }
        }
    }
}

// activate() clears the filters: after any history, the output is that of a new
// instance.
TEST_F(Lv2HostTest, ActivateStartsTheFiltersAfresh) {
    const Stereo first = StereoNoise(5000, 0.9f, 9);
    const Stereo second = StereoNoise(5000, 0.9f, 10);
    Lv2Instance eq(world, 88200);
    Stereo out(first.frames());
    SetGains(eq, kSomeGains);
    eq.Process(first, out, 0, first.frames(), 1024);
    SetGains(eq, kOtherGains);
    eq.Activate();
    eq.Process(second, out, 0, second.frames(), 1024);
    EXPECT_EQ(FirstDifference(out, BandSum(88200, kOtherGains, second), 0, second.frames()), -1);
}

} // namespace

// A host may give an output the buffer of either input, its own channel's or the
// other's. Equalized, ramping, fading out, bypassed and fading in, every such sharing
// gives what separate buffers give, bit for bit.
TEST_F(Lv2HostTest, OutputsOnEitherInputsBufferGiveWhatSeparateBuffersGive) {
    enum Buffer { kOwn, kOnLeftIn, kOnRightIn };
    struct Case {
        const char* what;
        Buffer left, right; // where out_l and out_r write
    };
    const Case cases[] = {
        {"in place", kOnLeftIn, kOnRightIn},
        {"out_l on in_l", kOnLeftIn, kOwn},
        {"out_r on in_r", kOwn, kOnRightIn},
        {"out_l on in_r", kOnRightIn, kOwn},
        {"out_r on in_l", kOwn, kOnLeftIn},
        {"crossed", kOnRightIn, kOnLeftIn},
        {"out_l on in_r, out_r own", kOnRightIn, kOwn},
    };
    constexpr uint32_t kBlock = 300; // not a multiple of anything the plug-in uses
    constexpr std::size_t kRuns = 60;
    const Stereo in = StereoNoise(kBlock * kRuns, 0.7f, 9);
    // The control changes before some runs: a gain ramp, a fade out, the bypass, and a
    // fade in with a ramp beside it.
    auto schedule = [](Lv2Instance& eq, std::size_t run) {
        if (run == 0)
            SetGains(eq, kSomeGains);
        if (run == 8)
            SetGains(eq, kOtherGains);
        if (run == 10)
            eq.Set("enabled", 0);
        if (run == 30) {
            eq.Set("enabled", 1);
            SetGains(eq, kSomeGains);
        }
    };
    Stereo reference(in.frames());
    {
        Lv2Instance eq(world, 48000);
        for (std::size_t run = 0; run < kRuns; run++) {
            schedule(eq, run);
            const std::size_t f = run * kBlock;
            eq.Run(&in.left[f], &in.right[f], &reference.left[f], &reference.right[f], kBlock);
        }
    }
    for (const Case& c : cases) {
        Lv2Instance eq(world, 48000);
        Stereo out(in.frames());
        std::vector<float> inL(kBlock), inR(kBlock), ownL(kBlock), ownR(kBlock);
        auto place = [&](Buffer b, std::vector<float>& own) {
            return b == kOnLeftIn ? inL.data() : b == kOnRightIn ? inR.data() : own.data();
        };
        float* outL = place(c.left, ownL);
        float* outR = place(c.right, ownR);
        for (std::size_t run = 0; run < kRuns; run++) {
            schedule(eq, run);
            const std::size_t f = run * kBlock;
            std::copy_n(&in.left[f], kBlock, inL.begin());
            std::copy_n(&in.right[f], kBlock, inR.begin());
            eq.Run(inL.data(), inR.data(), outL, outR, kBlock);
            std::copy_n(outL, kBlock, &out.left[f]);
            std::copy_n(outR, kBlock, &out.right[f]);
        }
        EXPECT_EQ(FirstDifference(out, reference, 0, in.frames()), -1) << c.what;
    }
}
