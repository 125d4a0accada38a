// The same sound at every rate: each band's complex response at a dense sweep of rates
// against its 44100 Hz response, summed for the 1024 corner gain sets (every factor at
// 0.01 or 1.99) and the presets; the filters' poles; and impulses through the plug-in
// that agree with that analysis.

#include "Lv2Host.h"
#include "RateDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Complex = std::complex<double>;
using Factors = std::array<double, kBandCount>;
constexpr double kPi = std::numbers::pi;

// The band factors (1 + gain / 100) of every preset in presets.ttl.
std::vector<Factors> PresetFactors() {
    std::ifstream file(std::string(EQ_LV2_BUNDLE_DIR) + "/presets.ttl");
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    const auto symbols = GainSymbols();
    std::vector<Factors> sets;
    const std::regex pair("lv2:symbol \"(gain_[0-9k]+)\" ;\\s*pset:value (-?[0-9.]+)");
    Factors f{};
    int seen = 0;
    for (auto it = std::sregex_iterator(all.begin(), all.end(), pair); it != std::sregex_iterator();
         ++it) {
        const auto band = std::find(symbols.begin(), symbols.end(), (*it)[1].str());
        f[static_cast<std::size_t>(band - symbols.begin())] = 1.0 + std::stod((*it)[2]) / 100.0;
        if (++seen % kBandCount == 0)
            sets.push_back(f);
    }
    return sets;
}

std::vector<Factors> GainSets() {
    std::vector<Factors> sets = PresetFactors();
    EXPECT_GE(sets.size(), 5u) << "presets read from presets.ttl";
    for (int corner = 0; corner < 1 << kBandCount; corner++) {
        Factors f{};
        for (int i = 0; i < kBandCount; i++)
            f[static_cast<std::size_t>(i)] = corner >> i & 1 ? 1.99 : 0.01;
        sets.push_back(f);
    }
    return sets;
}

struct Worst {
    double db = 0;      // magnitude, over the whole range
    double degrees = 0; // phase
    double dbTo16k = 0; // magnitude up to 16 kHz
};

// The worst errors of the design at a rate, 20 Hz to 20 kHz (to 0.4 of the rate below
// 44100 Hz), over the gain sets.
Worst Measure(double rate, const std::vector<Factors>& sets) {
    RateDesign design;
    EXPECT_TRUE(DesignForRate(rate, design));
    const double top = std::min(20000.0, rate < 44100 ? 0.4 * rate : 20000.0);
    constexpr int kPoints = 120;
    std::vector<double> hz;
    std::vector<std::array<Complex, kBandCount>> ours, table;
    for (int k = 0; k <= kPoints; k++) {
        hz.push_back(20.0 * std::pow(top / 20.0, k / double(kPoints)));
        std::array<Complex, kBandCount> a, b;
        for (int i = 0; i < kBandCount; i++) {
            a[static_cast<std::size_t>(i)] = DesignBandResponse(design, i, hz.back());
            b[static_cast<std::size_t>(i)] = TableBandResponse(i, hz.back());
        }
        ours.push_back(a);
        table.push_back(b);
    }
    Worst w;
    for (const Factors& f : sets)
        for (std::size_t k = 0; k < hz.size(); k++) {
            Complex h = 0, t = 0;
            for (std::size_t i = 0; i < kBandCount; i++) {
                h += f[i] * ours[k][i];
                t += f[i] * table[k][i];
            }
            const double db = std::fabs(20.0 * std::log10(std::abs(h) / std::abs(t)));
            const double degrees = std::fabs(std::arg(h / t)) * 180.0 / kPi;
            w.db = std::max(w.db, db);
            w.degrees = std::max(w.degrees, degrees);
            if (hz[k] <= 16000)
                w.dbTo16k = std::max(w.dbTo16k, db);
        }
    return w;
}

// True when 1 + a1 z^-1 + ... + an z^-n has every root inside the unit circle (the
// step-down recursion: every reflection coefficient below 1 in magnitude).
bool Stable(std::vector<double> a) {
    for (std::size_t n = a.size() - 1; n >= 1; n--) {
        const double k = a[n];
        if (!(std::fabs(k) < 1.0))
            return false;
        std::vector<double> next(n);
        for (std::size_t i = 0; i < n; i++)
            next[i] = (a[i] - k * a[n - i]) / (1.0 - k * k);
        a = next;
    }
    return true;
}

} // namespace

// At every rate of a dense sweep: every filter stable, and the response within the
// bounds of its rate band against that at 44100 Hz.
TEST(Lv2Rates, EveryRateSoundsAsAt44100) {
    const std::vector<Factors> sets = GainSets();
    std::vector<double> rates;
    for (double r = 8000; r < 44100; r *= 1.04)
        rates.push_back(r);
    // Besides the usual rates, those just off whole multiples of 44100 Hz, where the
    // allpass's delay is close to 1 and its pole close to -1.
    for (double r : {8000.0,   11025.0,  16000.0,  22050.0,  24000.0,  32000.0,  44100.0, 44101.0,
                     48000.0,  49999.0,  50000.0,  64000.0,  88199.0,  88200.0,  88201.0, 96000.0,
                     132301.0, 176400.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0})
        rates.push_back(r);
    for (double r = 44100; r <= 768000; r *= 1.03)
        rates.push_back(r);
    std::sort(rates.begin(), rates.end());

    struct Band {
        const char* name;
        double from, to; // rates from .. below to
        double db, degrees, dbTo16k;
        Worst worst;
    };
    Band bands[] = {
        {"8000 to 22050 Hz", 8000, 22050, 1e9, 1e9, 1e9, {}},
        {"22050 to 32000 Hz", 22050, 32000, 5.0, 1e9, 5.0, {}},
        {"32000 to 44100 Hz", 32000, 44100, 1.5, 1e9, 1.5, {}},
        {"44100 Hz", 44100, 44100.5, 1e-9, 1e-9, 1e-9, {}},
        {"44100 to 88200 Hz", 44100.5, 88200, 2.5, 12.5, 1.1, {}},
        {"  of which the fitted biquads", 44100.5, kBiquadTop, 2.5, 12.5, 1.1, {}},
        {"  of which the warped rows", kBiquadTop, 88200, 2.5, 12.5, 1.1, {}},
        {"88200 to 768000 Hz", 88200, 768000.5, 0.1, 0.5, 0.1, {}},
    };
    for (double rate : rates) {
        RateDesign design;
        ASSERT_TRUE(DesignForRate(rate, design)) << rate;
        if (design.kind == RateKind::kWarped) {
            EXPECT_TRUE(Stable({1.0, design.a1, design.a2})) << rate;
        }
        if (design.kind == RateKind::kFitted) {
            for (const FittedBand& f : design.fitted) {
                EXPECT_TRUE(Stable({f.a, f.a + 5})) << rate;
            }
        }
        const Worst w = Measure(rate, sets);
        for (Band& b : bands)
            if (rate >= b.from && rate < b.to) {
                EXPECT_LE(w.db, b.db) << rate;
                EXPECT_LE(w.degrees, b.degrees) << rate;
                EXPECT_LE(w.dbTo16k, b.dbTo16k) << rate;
                b.worst.db = std::max(b.worst.db, w.db);
                b.worst.degrees = std::max(b.worst.degrees, w.degrees);
                b.worst.dbTo16k = std::max(b.worst.dbTo16k, w.dbTo16k);
            }
    }
    std::printf("| rates | worst dB | worst degrees | worst dB to 16 kHz |\n");
    for (const Band& b : bands)
        std::printf("| %s | %.3f | %.2f | %.3f |\n", b.name, b.worst.db, b.worst.degrees,
                    b.worst.dbTo16k);
    for (double r : {8000.0, 16000.0, 22050.0, 32000.0, 48000.0, 96000.0}) {
        const Worst w = Measure(r, sets);
        std::printf("| %.0f Hz | %.3f | %.2f | %.3f |\n", r, w.db, w.degrees, w.dbTo16k);
    }
}

// An impulse through the plug-in: its spectrum is the analysis' response within 0.01 dB.
TEST(Lv2Rates, AnImpulseThroughThePlugInMatchesTheAnalysis) {
    Lv2World world;
    const std::array<int, kBandCount> gains = {40, -30, 60, -50, 0, 12, -5, 70, -60, 25};
    for (double rate :
         {8000.0, 22050.0, 32000.0, 44101.0, 48000.0, 88201.0, 96000.0, 192000.0, 768000.0}) {
        const std::size_t frames = static_cast<std::size_t>(rate * 0.6);
        Stereo in(frames);
        in.left[0] = 1.0f;
        in.right[0] = 0.5f;
        Stereo out(frames);
        Lv2Instance eq(world, rate);
        ASSERT_TRUE(eq.ok()) << rate;
        const auto symbols = GainSymbols();
        for (int i = 0; i < kBandCount; i++)
            eq.Set(symbols[static_cast<std::size_t>(i)],
                   static_cast<float>(gains[static_cast<std::size_t>(i)]));
        eq.Process(in, out, 0, frames, 4096);
        RateDesign design;
        ASSERT_TRUE(DesignForRate(rate, design));
        for (double hz = 25; hz < std::min(20000.0, 0.45 * rate); hz *= 1.25) {
            Complex expected = 0;
            for (int i = 0; i < kBandCount; i++)
                expected += (1.0 + gains[static_cast<std::size_t>(i)] / 100.0) *
                            DesignBandResponse(design, i, hz);
            Complex left = 0, right = 0;
            const Complex step = std::polar(1.0, -2.0 * kPi * hz / rate);
            Complex z = 1.0;
            for (std::size_t f = 0; f < frames; f++) {
                left += static_cast<double>(out.left[f]) * z;
                right += static_cast<double>(out.right[f]) * z;
                z *= step;
                if (f % 4096 == 4095)
                    z /= std::abs(z);
            }
            const double dbLeft = 20.0 * std::log10(std::abs(left) / std::abs(expected));
            const double dbRight = 20.0 * std::log10(std::abs(right) / (0.5 * std::abs(expected)));
            EXPECT_LE(std::fabs(dbLeft), 0.01) << hz << " Hz at " << rate;
            EXPECT_LE(std::fabs(dbRight), 0.01) << hz << " Hz at " << rate;
        }
    }
}
