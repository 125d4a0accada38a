// The AVX2 and AVX-512 builds of the rate kernels against the plain build: at rates of every design
// kind (the stored rows at 44100 Hz, biquads, fitted, warped with m = 0 and with
// m >= 1), over random gains, random block splits (each build its own) with and without
// a gain ramp, and loud, quiet, silent and bad input, each agrees bit for bit in its
// output and in the state it leaves. Every build does the same double-precision
// operations in the same order, fused exactly where the loops say so, so the tolerance
// is zero.

#include "RateKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

#if defined(__x86_64__)

enum class Input { kLoud, kQuiet, kSilent, kBad };

std::vector<float> Signal(Input kind, std::size_t frames, std::mt19937& rng) {
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> s(frames, 0.0f);
    for (std::size_t f = 0; f < frames; f++) {
        switch (kind) {
        case Input::kLoud:
            s[f] = noise(rng);
            break;
        case Input::kQuiet:
            s[f] = 1e-6f * noise(rng);
            break;
        case Input::kSilent:
            s[f] = f < 3 ? 0.5f : 0.0f;
            break; // a click, then silence
        case Input::kBad:
            s[f] = f % 97 == 0   ? std::numeric_limits<float>::quiet_NaN()
                   : f % 89 == 0 ? std::numeric_limits<float>::infinity()
                   : f % 83 == 0 ? 3e38f
                                 : noise(rng);
            break;
        }
    }
    return s;
}

struct Output {
    std::vector<float> left, right;
    std::unique_ptr<RateBank> rates = std::make_unique<RateBank>();
};

// Runs the input through func in the given blocks; the first blocks ramp the gains.
void RunBlocks(RateBankFunc func, const RateDesign& design, const float (&from)[kBandCount],
               const float (&to)[kBandCount], const std::vector<float>& inLeft,
               const std::vector<float>& inRight, const std::vector<int32_t>& blocks, Output& run) {
    run.rates->Set(design);
    run.left.assign(inLeft.size(), 0.0f);
    run.right.assign(inRight.size(), 0.0f);
    FilterBankState bank{};
    GainRamp ramp{};
    std::memcpy(ramp.from, from, sizeof from);
    std::memcpy(ramp.to, to, sizeof to);
    std::memcpy(bank.gainFactor, to, sizeof to);
    std::size_t at = 0;
    for (int32_t block : blocks)
        // A block that reaches past the ramp's end is two calls, as the plug-in makes.
        for (int32_t left = block; left > 0;) {
            const bool ramping = ramp.done < kGainRampFrames;
            const int32_t count = ramping ? std::min(left, kGainRampFrames - ramp.done) : left;
            const FloatBuffers io{inLeft.data() + at, inRight.data() + at, run.left.data() + at,
                                  run.right.data() + at};
            func(*run.rates, bank, io, count, ramping ? &ramp : nullptr);
            if (ramping)
                ramp.done += count;
            at += static_cast<std::size_t>(count);
            left -= count;
        }
}

bool HasAvx2AndFma() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Random block sizes adding up to total frames.
std::vector<int32_t> Splits(int32_t total, std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> block(1, 700);
    std::vector<int32_t> blocks;
    for (int32_t sum = 0; sum < total; sum += blocks.back())
        blocks.push_back(std::min(block(rng), total - sum));
    return blocks;
}

bool HasAvx512AndFma() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma");
}

struct Build {
    const char* name;
    RateBankFunc run;
    bool (*supported)();
};

class RateKernelAgreement : public ::testing::TestWithParam<Build> {};

TEST_P(RateKernelAgreement, EqualsPlainBitForBit) {
    const Build build = GetParam();
    if (!build.supported())
        GTEST_SKIP() << "no " << build.name << " on this processor";
    std::mt19937 rng(20261225);
    std::uniform_real_distribution<float> gain(-1.0f, 0.99f);
    const double rateTable[] = {8000,  22050, 32000, 44100,  44800, 48000,
                                64000, 88200, 96000, 192000, 768000};
    for (double rate : rateTable) {
        RateDesign design;
        ASSERT_TRUE(DesignForRate(rate, design)) << rate;
        for (Input kind : {Input::kLoud, Input::kQuiet, Input::kSilent, Input::kBad}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, input " << static_cast<int>(kind));
            float from[kBandCount];
            float to[kBandCount];
            for (int i = 0; i < kBandCount; i++) {
                from[i] = gain(rng);
                to[i] = gain(rng);
            }
            constexpr int32_t kFrames = 6000;
            const auto left = Signal(kind, kFrames, rng);
            const auto right = Signal(kind, kFrames, rng);
            Output plain;
            Output vector;
            RunBlocks(RunRateBankPlain, design, from, to, left, right, Splits(kFrames, rng), plain);
            RunBlocks(build.run, design, from, to, left, right, Splits(kFrames, rng), vector);
            ASSERT_EQ(0,
                      std::memcmp(plain.left.data(), vector.left.data(), kFrames * sizeof(float)));
            ASSERT_EQ(
                0, std::memcmp(plain.right.data(), vector.right.data(), kFrames * sizeof(float)));
            ASSERT_EQ(0, std::memcmp(plain.rates.get(), vector.rates.get(), sizeof(RateBank)));
            // Not a trivial agreement: the loud and quiet runs make sound.
            if (kind == Input::kLoud || kind == Input::kQuiet) {
                bool any = false;
                for (float s : plain.left)
                    any = any || s != 0.0f;
                EXPECT_TRUE(any);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, RateKernelAgreement,
                         ::testing::Values(Build{"avx2", RunRateBankAvx2, HasAvx2AndFma},
                                           Build{"avx512", RunRateBankAvx512, HasAvx512AndFma}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(RateKernelChoice, LoadPicksTheWidestThereIs) {
    EXPECT_EQ(HasAvx512AndFma() ? RunRateBankAvx512
              : HasAvx2AndFma() ? RunRateBankAvx2
                                : RunRateBankPlain,
              BestRateBank());
}

#endif

} // namespace
