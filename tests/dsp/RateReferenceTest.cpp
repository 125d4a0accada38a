// The plain float loops as the reference the plug-in's builds agree with: at 44100 Hz
// its double-precision rows stay within a hair of the float kernel they replace, and
// through long silences after loud input no build leaves a subnormal number in its
// state or its output, so that none of them slows down on them.

#include "Kernels.h"
#include "Noise.h"
#include "RateKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// The buffers of one run from in to out.
FloatBuffers Io(const Stereo& in, Stereo& out) {
    return {in.left.data(), in.right.data(), out.left.data(), out.right.data()};
}

double Energy(const std::vector<float>& a, const std::vector<float>* minus = nullptr) {
    double sum = 0;
    for (std::size_t f = 0; f < a.size(); f++) {
        const double d = static_cast<double>(a[f]) - (minus ? (*minus)[f] : 0.0);
        sum += d * d;
    }
    return sum;
}

TEST(RateReference, RowsInDoubleStayWithinAHairOfTheFloatKernel) {
    std::mt19937 rng(44100);
    std::uniform_int_distribution<int> gain(-100, 100);
    RateDesign design;
    ASSERT_TRUE(DesignForRate(44100, design));
    ASSERT_EQ(design.kind, RateKind::kTable);
    for (int round = 0; round < 4; round++) {
        FilterBankState bank{};
        for (float& factor : bank.gainFactor)
            factor = static_cast<float>(gain(rng)) / 100.0f;
        FilterBankState floatBank = bank;
        const Stereo in = StereoNoise(44100, 0.5f, rng);
        Stereo rows(in.left.size());
        Stereo floats(in.left.size());
        auto rates = std::make_unique<RateBank>();
        rates->Set(design);
        const auto frames = static_cast<int32_t>(in.left.size());
        RunRateBankPlain(*rates, bank, Io(in, rows), frames, nullptr);
        PlainFloatKernel(floatBank, coefs, Io(in, floats), frames, nullptr);
        for (int c = 0; c < 2; c++) {
            const auto& a = c == 0 ? rows.left : rows.right;
            const auto& b = c == 0 ? floats.left : floats.right;
            const double db = 10.0 * std::log10(Energy(a, &b) / Energy(b));
            EXPECT_LT(db, -100.0) << "round " << round << ", channel " << c;
        }
    }
}

TEST(RateReference, LongSilenceLeavesNothingSubnormal) {
    struct Build {
        const char* name;
        RateBankFunc run;
    };
    const Build builds[] = {{"plain", RunRateBankPlain}, {"best", BestRateBank()}};
    // The stored rows, the biquads, the fitted bands and the warped rows of both kinds.
    const double rateTable[] = {44100, 48000, 22050, 96000, 192000};
    std::mt19937 rng(7);
    for (const Build& build : builds)
        for (double rate : rateTable) {
            SCOPED_TRACE(testing::Message() << build.name << ", " << rate << " Hz");
            RateDesign design;
            ASSERT_TRUE(DesignForRate(rate, design));
            auto rates = std::make_unique<RateBank>();
            rates->Set(design);
            FilterBankState bank{};
            for (float& factor : bank.gainFactor)
                factor = 0.99f;
            // A loud second, then ten seconds of silence: without a guard the slowest
            // poles' ringing decays into the subnormal range well within that.
            const Stereo loud = StereoNoise(static_cast<std::size_t>(rate), 1.0f, rng);
            Stereo out(loud.left.size());
            build.run(*rates, bank, Io(loud, out), static_cast<int32_t>(loud.left.size()), nullptr);
            const Stereo silence(static_cast<std::size_t>(rate));
            bool outputSubnormal = false;
            for (int second = 0; second < 10; second++) {
                build.run(*rates, bank, Io(silence, out), static_cast<int32_t>(silence.left.size()),
                          nullptr);
                for (const auto* channel : {&out.left, &out.right})
                    for (float s : *channel)
                        outputSubnormal = outputSubnormal || std::fpclassify(s) == FP_SUBNORMAL;
            }
            EXPECT_FALSE(outputSubnormal);
            const auto subnormals = [](const auto& array) {
                int count = 0;
                for (double v : array)
                    count += std::fpclassify(v) == FP_SUBNORMAL;
                return count;
            };
            int count = 0;
            for (const auto& row : rates->qOut)
                count += subnormals(row);
            for (const auto& row : rates->qIn)
                count += subnormals(row);
            for (const auto& row : rates->xap)
                count += subnormals(row);
            for (const auto& row : rates->ap)
                count += subnormals(row);
            for (const auto& row : rates->y)
                count += subnormals(row);
            for (const auto& row : rates->x)
                count += subnormals(row);
            for (const auto& row : rates->yRing)
                count += subnormals(row);
            for (const auto& row : rates->sRing)
                count += subnormals(row);
            EXPECT_EQ(count, 0);
        }
}

} // namespace
