// The designs behind RateDesign.h.
//
// E's allpass: A(e^jw) has phase -2w - 2 arg D(e^jw), D(z) = 1 + a1 z^-1 + a2 z^-2, and
// group delay 2 - 2 (a1 + 2 a2) / (1 + a1 + a2) at 0 Hz. With R = rate / 44100,
// wn = pi / R (22050 Hz) and the allpass's share of the delay d = R - m (1 < d <= 2):
//   - phase -pi at wn for E: -m wn + phase(A) = -pi, i.e. arg D(e^jwn) = -t with
//     t = (2 - d) wn / 2, which is a1 sin(wn - t) + a2 sin(2 wn - t) = sin t;
//   - delay R at 0 Hz: with e = 2 - d, a1 (2 - e) + a2 (4 - e) = e.
// Two linear equations in a1 and a2. m = ceil(R) - 2 keeps d within (1, 2]. The allpass is stable
// at every rate in range (the design test checks its poles over a dense sweep), and a stable band
// over a stable allpass is stable: the band's poles are at E(z) = v with |v| > 1, and |E(z)| <= 1
// wherever |z| >= 1.

#include "RateDesign.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTableRate = 44100.0;

// 2 alpha (1 - v^2) / (1 - 2 gamma v + 2 beta v^2) for the delay operator's value v.
std::complex<double> RowOver(const Coef& c, std::complex<double> v) {
    const double alpha = c.alpha;
    const double beta = c.beta;
    const double gamma = c.gamma;
    return 2.0 * alpha * (1.0 - v * v) / (1.0 - 2.0 * gamma * v + 2.0 * beta * v * v);
}

// The last fitted designs made, so that a host that makes several instances at one rate
// fits the bands once (a fit takes milliseconds). Only instantiation comes here, never
// the audio path; plain data of a fixed size, so nothing is allocated.
constexpr int kCachedDesigns = 8;
struct DesignCache {
    std::mutex lock;
    RateDesign designs[kCachedDesigns];
    int next = 0; // the entry to replace next
};

DesignCache gCache;

bool Cached(double rate, RateDesign& design) {
    const std::lock_guard<std::mutex> hold(gCache.lock);
    for (const RateDesign& d : gCache.designs)
        if (d.rate == rate) {
            design = d;
            return true;
        }
    return false;
}

void Keep(const RateDesign& design) {
    const std::lock_guard<std::mutex> hold(gCache.lock);
    gCache.designs[gCache.next] = design;
    gCache.next = (gCache.next + 1) % kCachedDesigns;
}

} // namespace

void WarpAllpass(double rate, int& delay, double& a1, double& a2) {
    const double r = rate / kTableRate;
    // floor(r) - 1, except at whole multiples of 44100 Hz, where that would leave the
    // allpass a delay of exactly 1: a pole on the unit circle at -1 cancelled by a zero.
    // There the allpass is a plain delay of 2 (a1 = a2 = 0) instead.
    delay = static_cast<int>(std::ceil(r)) - 2;
    const double d = r - delay;
    const double wn = kPi / r;
    const double e = 2.0 - d;
    const double t = e * wn / 2.0;
    // a1 p + a2 q = s and a1 (2 - e) + a2 (4 - e) = e, by Cramer's rule.
    const double p = std::sin(wn - t);
    const double q = std::sin(2.0 * wn - t);
    const double s = std::sin(t);
    const double det = p * (4.0 - e) - q * (2.0 - e);
    a1 = (s * (4.0 - e) - q * e) / det;
    a2 = (p * e - s * (2.0 - e)) / det;
}

std::complex<double> SharedZerosResponse(double rate, double hz) {
    int delay;
    double a1, a2;
    WarpAllpass(rate, delay, a1, a2);
    const std::complex<double> zi = std::polar(1.0, -2.0 * kPi * hz / rate);
    const std::complex<double> e =
        std::pow(zi, delay) * (a2 + a1 * zi + zi * zi) / (1.0 + a1 * zi + a2 * zi * zi);
    return 1.0 - e * e;
}

bool DesignForRate(double rate, RateDesign& design) {
    if (!(rate >= kLowestRate && rate <= kHighestRate))
        return false;
    design = RateDesign{};
    design.rate = rate;
    const bool fitted = rate < kBiquadTop && rate != kTableRate;
    if (fitted && Cached(rate, design))
        return true;
    if (rate == kTableRate) {
        design.kind = RateKind::kTable;
    } else if (rate > kTableRate && rate < kBiquadTop) {
        design.kind = RateKind::kBiquad;
        WarpAllpass(rate, design.delay, design.a1, design.a2);
        for (int i = 0; i < kBandCount; i++)
            design.fitted[i] = FitBand(i, rate, 2);
    } else if (rate > kTableRate) {
        design.kind = RateKind::kWarped;
        WarpAllpass(rate, design.delay, design.a1, design.a2);
    } else {
        design.kind = RateKind::kFitted;
        for (int i = 0; i < kBandCount; i++)
            design.fitted[i] = FitBand(i, rate, 4);
    }
    if (fitted)
        Keep(design);
    return true;
}

std::complex<double> TableBandResponse(int band, double hz) {
    return RowOver(coefs[band], std::polar(1.0, -2.0 * kPi * hz / kTableRate));
}

std::complex<double> DesignBandResponse(const RateDesign& design, int band, double hz) {
    const std::complex<double> zi = std::polar(1.0, -2.0 * kPi * hz / design.rate); // z^-1
    switch (design.kind) {
    case RateKind::kTable:
        return RowOver(coefs[band], zi);
    case RateKind::kWarped: {
        const std::complex<double> allpass =
            (design.a2 + design.a1 * zi + zi * zi) / (1.0 + design.a1 * zi + design.a2 * zi * zi);
        return RowOver(coefs[band], std::pow(zi, design.delay) * allpass);
    }
    case RateKind::kFitted:
    case RateKind::kBiquad: {
        const std::complex<double> shared =
            design.kind == RateKind::kBiquad ? SharedZerosResponse(design.rate, hz) : 1.0;
        const FittedBand& f = design.fitted[band];
        std::complex<double> num = 0;
        std::complex<double> den = 0;
        for (int k = 4; k >= 0; k--) {
            num = num * zi + f.b[k];
            den = den * zi + f.a[k];
        }
        return shared * num / den;
    }
    }
    return 0;
}
