// The coefficient design for other rates: it gives back the 44100 Hz table, its
// constants are the table's, it keeps each band's shape at any rate, it drops the
// bands too near half the rate, and the summed response matches that of 44100 Hz.

#include "CoefDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Distance in units in the last place between two floats.
int64_t Ulps(float a, float b) {
    auto ordered = [](float f) {
        int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? int64_t(INT32_MIN) - i : int64_t(i);
    };
    return std::llabs(ordered(a) - ordered(b));
}

// |sum over bands of (1 + g) H(f)| in dB, with the rows at the rate.
double ResponseDb(const Coef* rows, const int* gains, double hz, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> sum = 0;
    for (int i = 0; i < kBandCount; i++) {
        const Coef& c = rows[i];
        sum += (1.0 + gains[i] / 100.0) * 2.0 * double(c.alpha) * (1.0 - z2) /
               (1.0 - 2.0 * double(c.gamma) * z1 + 2.0 * double(c.beta) * z2);
    }
    return 20 * std::log10(std::abs(sum));
}

} // namespace

TEST(CoefDesign, GivesBackTheTableAt44100WithinTwoUlps) {
    int64_t worst = 0;
    for (int i = 0; i < kBandCount; i++) {
        const Coef row = DesignRow(kBandShapes[i], 44100);
        for (auto [designed, stored] :
             {std::pair{row.alpha, coefs[i].alpha}, std::pair{row.beta, coefs[i].beta},
              std::pair{row.gamma, coefs[i].gamma}}) {
            EXPECT_LE(Ulps(designed, stored), 2) << "band " << i;
            worst = std::max(worst, Ulps(designed, stored));
        }
    }
    std::printf("largest difference from the stored table: %lld ulp\n",
                static_cast<long long>(worst));
    RecordProperty("worst_ulps", static_cast<int>(worst));
}

TEST(CoefDesign, ConstantsAreTheShapesOfTheTable) {
    for (int i = 0; i < kBandCount; i++) {
        const BandShape shape = ShapeOf(coefs[i], 44100);
        EXPECT_NEAR(shape.peakHz, kBandShapes[i].peakHz, 1e-9 * shape.peakHz) << i;
        EXPECT_NEAR(shape.widthOctaves, kBandShapes[i].widthOctaves, 1e-12) << i;
    }
}

// At any rate each band keeps its peak and its width in octaves (to what the float
// rounding of its row leaves), and its peak gain is 1.
TEST(CoefDesign, EveryRateKeepsEachBandsPeakAndWidth) {
    for (double rate : {22050.0, 32000.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        Coef rows[kBandCount];
        ASSERT_TRUE(CoefsForRate(rate, rows));
        for (int i = 0; i < kBandCount; i++) {
            if (kBandShapes[i].peakHz >= 0.45 * rate)
                continue;
            const BandShape shape = ShapeOf(rows[i], rate);
            // The float rows of the low bands at high rates are ill-conditioned (band 0 at
            // 192000 Hz: its peak moves by about 0.4 Hz per unit in the last place of gamma).
            const bool lowBand = kBandShapes[i].peakHz < 0.002 * rate;
            EXPECT_NEAR(shape.peakHz, kBandShapes[i].peakHz,
                        (lowBand ? 2e-2 : 1e-4) * kBandShapes[i].peakHz)
                << "band " << i << " at " << rate;
            EXPECT_NEAR(shape.widthOctaves, kBandShapes[i].widthOctaves, lowBand ? 2e-2 : 1e-3)
                << "band " << i << " at " << rate;
            int only[kBandCount] = {};
            for (int k = 0; k < kBandCount; k++)
                only[k] = k == i ? 0 : -100;
            EXPECT_NEAR(ResponseDb(rows, only, kBandShapes[i].peakHz, rate), 0.0, 1e-3)
                << "band " << i << " at " << rate;
        }
    }
}

TEST(CoefDesign, RatesAndTheBandsTheyKeep) {
    struct Case {
        double rate;
        bool accepted;
        int bands; // the bands with a row other than 0
    };
    const Case cases[] = {
        {22050, true, 9},
        {32000, true, 9},
        {35500, true, 9},
        {35600, true, 10},
        {44100, true, 10},
        {192000, true, 10},
        {22049.9, false, 0},
        {192000.1, false, 0},
        {0, false, 0},
        {-44100, false, 0},
        {std::nan(""), false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
    };
    for (const Case& c : cases) {
        Coef rows[kBandCount];
        for (Coef& row : rows)
            row = Coef{7.0f, 7.0f, 7.0f};
        EXPECT_EQ(CoefsForRate(c.rate, rows), c.accepted) << c.rate;
        int kept = 0;
        for (const Coef& row : rows) {
            if (!c.accepted) {
                EXPECT_EQ(row.alpha, 7.0f) << "rows touched at " << c.rate;
            } else if (row.alpha != 0.0f) {
                kept++;
            } else {
                EXPECT_TRUE(row.beta == 0.0f && row.gamma == 0.0f) << c.rate;
            }
        }
        if (c.accepted) {
            EXPECT_EQ(kept, c.bands) << c.rate;
        }
    }
    Coef rows[kBandCount];
    ASSERT_TRUE(CoefsForRate(44100, rows));
    EXPECT_EQ(std::memcmp(rows, coefs, sizeof rows), 0) << "at 44100 Hz the stored table as it is";
}

// The summed response at other rates against 44100 Hz, computed from the rows (the
// lv2apply test measures the same with tones): within 0.5 dB at the centres up to 8 kHz,
// 1 dB between them, 1.5 dB at 11 and 16 kHz, with gains that keep the 16 kHz band
// near the 8 kHz band (see that test for what fails otherwise).
TEST(CoefDesign, SummedResponseMatchesThatAt44100) {
    struct Set {
        int gains[kBandCount];
        double upToRate;
    };
    // Bands 0 to 7 at the extremes, the top two at 0: it holds up to 96000 Hz; from
    // 176400 Hz, 16 kHz is more than 1.5 dB off.
    const Set sets[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 192000},
        {{60, 50, 35, 15, 0, 0, 0, 0, 0, 0}, 192000},
        {{0, 0, 0, 0, 0, 0, 15, 35, 50, 60}, 192000},
        {{70, 50, 20, 0, -10, -10, 0, 20, 45, 60}, 192000},
        {{50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, 192000},
        {{-99, 99, -99, 99, -99, 99, -99, 99, 0, 0}, 96000},
    };
    for (double rate : {48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        Coef rows[kBandCount];
        ASSERT_TRUE(CoefsForRate(rate, rows));
        for (const Set& set : sets) {
            if (rate > set.upToRate)
                continue;
            const int* gains = set.gains;
            for (int i = 0; i < kBandCount; i++) {
                const double centre = kBandCentresHz[static_cast<std::size_t>(i)];
                const double d =
                    ResponseDb(rows, gains, centre, rate) - ResponseDb(coefs, gains, centre, 44100);
                EXPECT_LE(std::fabs(d), centre <= 8000 ? 0.5 : 1.5)
                    << centre << " Hz at " << rate << ", gains from " << gains[0];
                if (i + 1 == kBandCount)
                    continue;
                const double between =
                    std::sqrt(centre * kBandCentresHz[static_cast<std::size_t>(i) + 1]);
                const double e = ResponseDb(rows, gains, between, rate) -
                                 ResponseDb(coefs, gains, between, 44100);
                EXPECT_LE(std::fabs(e), between < 8000 ? 1.0 : 1.5) << between << " Hz at " << rate;
            }
        }
    }
}
