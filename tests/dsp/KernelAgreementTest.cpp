// Every kernel this processor can run against the plain one of its kind, over 16-bit
// frames and over float buffers: the same samples and the same filter state, bit for
// bit, after every buffer of long random streams.

#include "CoefDesign.h"
#include "KernelStreams.h"
#include "Kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

class KernelAgreement : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const KernelEntry& k = kKernels[GetParam()];
        if (!k.supported())
            GTEST_SKIP() << k.name << " needs instructions this processor lacks";
        kernel = k.run;
    }

    // Runs one buffer through both objects and compares samples and state.
    void RunBoth(std::vector<int16_t> input, const std::string& where) {
        std::vector<int16_t> out = input;
        int32_t frames = static_cast<int32_t>(input.size() / 2);
        PlainKernel(reference, reinterpret_cast<char*>(input.data()), frames);
        kernel(tested, reinterpret_cast<char*>(out.data()), frames);
        for (std::size_t i = 0; i < input.size(); i++)
            ASSERT_EQ(out[i], input[i]) << where << ", sample " << i;
        ASSERT_EQ(FirstStateDifference(reference, tested), "") << where;
    }

    // As after an accepted Init with every gain 0: silence in the filters.
    FilterBankState reference{};
    FilterBankState tested{};
    KernelFunc kernel = nullptr;
};

std::string KernelName(const ::testing::TestParamInfo<int>& info) {
    return kKernels[info.param].name;
}

} // namespace

TEST_P(KernelAgreement, LongRandomStreamsInRandomBuffersWithGainChanges) {
    std::mt19937 rng(20261222);
    size_t total = 0;
    for (int buffer = 0; total < 1500000; buffer++) {
        if (rng() % 3 == 0)
            RandomGains(rng, reference, tested);
        // Mostly short buffers, down to none and one frame, now and then a long one.
        size_t frames = rng() % 10 == 0 ? rng() % 40000 : rng() % 9 == 0 ? rng() % 3 : rng() % 700;
        total += frames;
        RunBoth(Signal(rng, frames), "buffer " + std::to_string(buffer));
        if (HasFatalFailure())
            return;
    }
}

// Gains as a person sets them, in whole percents, each setting held over long random
// streams: settings whose every factor some kernel may take a shorter way with (all
// but 1% and 3%), from the smallest such factors to the extremes, and settings with a
// band at 1% or 3%, where it may not.
TEST_P(KernelAgreement, WholePercentSettingsOverLongStreams) {
    const int settings[][kBandCount] = {
        {30, 20, 10, 0, -10, -20, -10, 0, 15, 25},
        {100, -100, 100, -100, 100, -100, 100, -100, 100, -100},
        {2, -2, 4, -4, 5, -5, 6, -6, 7, -7},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {30, 20, 10, 1, -10, -20, -10, 0, 15, 25},
        {1, -1, 3, -3, 1, -1, 3, -3, 1, -1},
    };
    std::mt19937 rng(4096);
    for (const auto& setting : settings) {
        for (int i = 0; i < kBandCount; i++)
            reference.gainFactor[i] = tested.gainFactor[i] = setting[i] / 100.0f;
        for (size_t total = 0; total < 300000;) {
            size_t frames = rng() % 5 == 0 ? rng() % 20000 : rng() % 600;
            total += frames;
            RunBoth(Signal(rng, frames), "gains " + ::testing::PrintToString(setting) + ", after " +
                                             std::to_string(total) + " frames");
            if (HasFatalFailure())
                return;
        }
    }
}

// Any state, not only one reached from silence: each band's x1 and x2 differ, as
// after an outside write, so the first two frames of a buffer take them per lane.
TEST_P(KernelAgreement, ArbitraryStateAndVeryShortBuffers) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> value(-1.5f, 1.5f);
    for (int round = 0; round < 300; round++) {
        for (float* member : Members(reference))
            for (int i = 0; i < kBandCount; i++)
                member[i] = value(rng);
        CopyState(reference, tested);
        for (size_t frames : {size_t(1), size_t(2), size_t(3), size_t(rng() % 64)}) {
            RunBoth(Signal(rng, frames),
                    "round " + std::to_string(round) + ", " + std::to_string(frames) + " frames");
            if (HasFatalFailure())
                return;
        }
    }
}

namespace {

// The new y1 of band i's lane in the plain form for one frame of silence from a state
// with x1 = x2 = 0: float(y + 1e-20), before the rounding to float.
double SilentStepSum(int i, float y1, float y2) {
    const Coef& c = coefs[i];
    const double y = 2.0 * ((0.0 * c.alpha - c.beta * static_cast<double>(y2)) +
                            c.gamma * static_cast<double>(y1));
    return y + 1e-20;
}

// Where the float rounding of v is a tie: the 29 bits a float lacks are exactly half
// of its last place. 1 if the tie goes up to the even float, 0 if down, -1 if no tie.
int TieDirection(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if ((bits & 0x1fffffff) != 0x10000000)
        return -1;
    return static_cast<int>((bits >> 29) & 1);
}

} // namespace

// The new y1 exactly halfway between two floats in every lane, so that it must be
// rounded to the even one, up in one state and down in the other: states found by a
// search over short y1, y2 from silence, where the rounding of the sum decides. Random
// streams meet such a tie about once in 2^29 steps; a rounding of the state to float
// that broke ties another way would pass them.
TEST_P(KernelAgreement, StateRoundedToFloatOnExactTies) {
    for (int direction : {0, 1}) {
        for (int i = 0; i < kBandCount; i++) {
            bool found = false;
            for (int a = 1; a < 4096 && !found; a++) {
                for (int b = 0; b < 64 && !found; b++) {
                    const float y1 = static_cast<float>(a) / 4096.0f;
                    const float y2 = static_cast<float>(b) / 4096.0f;
                    if (TieDirection(SilentStepSum(i, y1, y2)) != direction)
                        continue;
                    found = true;
                    reference.y1Left[i] = reference.y1Right[i] = y1;
                    reference.y2Left[i] = reference.y2Right[i] = y2;
                }
            }
            ASSERT_TRUE(found) << "no tie found for band " << i << ", direction " << direction;
            reference.x1Left[i] = reference.x2Left[i] = 0.0f;
            reference.x1Right[i] = reference.x2Right[i] = 0.0f;
            reference.gainFactor[i] = 0.25f;
        }
        CopyState(reference, tested);
        RunBoth(std::vector<int16_t>(2 * 5, 0),
                "ties rounded " + std::string(direction ? "up" : "down"));
        if (HasFatalFailure())
            return;
    }
}

// A state no stream of 16-bit samples leads to, as after an outside write: huge,
// infinite and not-a-number values in one member at a time, also just past the range
// a kernel might take as safe. Every kernel must still do what the plain one does.
TEST_P(KernelAgreement, StateOutsideAnyStreamsRange) {
    const float odd[] = {1048576.0f,
                         1048577.0f,
                         -3e38f,
                         1e-40f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng(7);
    for (std::size_t m = 0; m < Members(reference).size(); m++) {
        for (float value : odd) {
            for (std::size_t frames : {std::size_t(1), std::size_t(2), std::size_t(100)}) {
                reference = FilterBankState{};
                RandomGains(rng, reference, tested);
                Members(reference)[m][rng() % kBandCount] = value;
                CopyState(reference, tested);
                RunBoth(Signal(rng, frames), "member " + std::to_string(m) + " holding " +
                                                 std::to_string(value) + ", " +
                                                 std::to_string(frames) + " frames");
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// Every kernel but the plain one; on a build with none, nothing to compare.
INSTANTIATE_TEST_SUITE_P(Kernels, KernelAgreement, ::testing::Range(1, kKernelCount), KernelName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelAgreement);

namespace {

// Float streams that are hard in different ways, and samples the kernels must take as 0.
std::vector<float> FloatSignal(std::mt19937& rng, std::size_t frames) {
    static const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                1e31f,
                                -1e30f,
                                std::numeric_limits<float>::max(),
                                1e-40f,
                                -0.0f};
    std::vector<float> s(2 * frames);
    std::uniform_real_distribution<float> full(-1.0f, 1.0f);
    switch (rng() % 5) {
    case 0:
        for (auto& v : s)
            v = full(rng);
        break;
    case 1:
        for (auto& v : s)
            v = 1e-4f * full(rng);
        break;
    case 2: {
        const float level = rng() % 2 ? 1.0f : 4.0f;
        std::size_t period = 1 + rng() % 200;
        for (std::size_t i = 0; i < s.size(); i++)
            s[i] = (i / 2 / period) % 2 ? level : -level;
        break;
    }
    case 3:
        break; // silence
    default:
        for (auto& v : s)
            v = full(rng);
        for (unsigned n = rng() % 6 + 1; n > 0 && frames; n--)
            s[rng() % s.size()] = odd[rng() % 8];
        break;
    }
    return s;
}

// A coefficient table at one of the rates a host may run at.
void RandomRows(std::mt19937& rng, Coef (&rows)[kBandCount]) {
    static const double rates[] = {22050, 32000, 44100, 48000, 88200, 96000, 192000};
    const double rate = rng() % 4 == 0 ? 22050 + rng() % 170000 : rates[rng() % 7];
    ASSERT_TRUE(CoefsForRate(rate, rows));
}

class FloatKernelAgreement : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const KernelEntry& k = kKernels[GetParam()];
        if (!k.supported())
            GTEST_SKIP() << k.name << " needs instructions this processor lacks";
        kernel = k.runFloat;
    }

    // One buffer through both, the tested kernel in place or not: samples and state.
    void RunBoth(const std::vector<float>& input, const GainRamp* ramp, bool inPlace,
                 const std::string& where) {
        const std::size_t frames = input.size() / 2;
        std::vector<float> l(input.begin(), input.begin() + long(frames));
        std::vector<float> r(input.begin() + long(frames), input.end());
        std::vector<float> refL(frames), refR(frames), outL(l), outR(r);
        const int32_t n = static_cast<int32_t>(frames);
        PlainFloatKernel(reference, rows,
                         FloatBuffers{l.data(), r.data(), refL.data(), refR.data()}, n, ramp);
        if (inPlace)
            kernel(tested, rows, FloatBuffers{outL.data(), outR.data(), outL.data(), outR.data()},
                   n, ramp);
        else
            kernel(tested, rows, FloatBuffers{l.data(), r.data(), outL.data(), outR.data()}, n,
                   ramp);
        for (std::size_t f = 0; f < frames; f++) {
            ASSERT_EQ(std::memcmp(&outL[f], &refL[f], sizeof(float)), 0)
                << where << ", left frame " << f << ": " << outL[f] << " vs " << refL[f];
            ASSERT_EQ(std::memcmp(&outR[f], &refR[f], sizeof(float)), 0)
                << where << ", right frame " << f;
            ASSERT_TRUE(std::isfinite(refL[f]) && std::isfinite(refR[f])) << where << ", " << f;
        }
        ASSERT_EQ(FirstStateDifference(reference, tested), "") << where;
    }

    Coef rows[kBandCount] = {};
    FilterBankState reference{};
    FilterBankState tested{};
    FloatKernelFunc kernel = nullptr;
};

} // namespace

// Random streams, rates, buffer sizes, in place or not, with and without gain ramps
// (started anywhere in their 1024 frames): the plain float kernel's samples and state.
TEST_P(FloatKernelAgreement, RandomStreamsRatesAndRamps) {
    std::mt19937 rng(20260115);
    std::uniform_int_distribution<int> gain(kMinGain, kMaxGain);
    RandomRows(rng, rows);
    std::size_t total = 0;
    for (int buffer = 0; total < 1500000; buffer++) {
        if (rng() % 50 == 0)
            RandomRows(rng, rows);
        if (rng() % 40 == 0) { // any state, as the first two frames take x1 and x2 per lane
            std::uniform_real_distribution<float> value(-1.5f, 1.5f);
            for (float* member : Members(reference))
                for (int i = 0; i < kBandCount; i++)
                    member[i] = value(rng);
            CopyState(reference, tested);
        }
        if (rng() % 3 == 0)
            for (int i = 0; i < kBandCount; i++)
                reference.gainFactor[i] = tested.gainFactor[i] = gain(rng) / 100.0f;
        GainRamp ramp{};
        const bool ramped = rng() % 3 == 0;
        std::size_t frames = rng() % 10 == 0  ? rng() % 40000
                             : rng() % 9 == 0 ? rng() % 3
                                              : rng() % 700;
        if (ramped) {
            for (int i = 0; i < kBandCount; i++) {
                ramp.from[i] = gain(rng) / 100.0f;
                ramp.to[i] = gain(rng) / 100.0f;
            }
            ramp.done = static_cast<int32_t>(rng() % kGainRampFrames);
            frames = std::min<std::size_t>(frames, std::size_t(kGainRampFrames - ramp.done));
        }
        total += frames;
        RunBoth(FloatSignal(rng, frames), ramped ? &ramp : nullptr, rng() % 2 == 0,
                "buffer " + std::to_string(buffer));
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FloatKernelAgreement, ::testing::Range(1, kKernelCount),
                         KernelName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FloatKernelAgreement);
