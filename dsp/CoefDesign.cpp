// The band-pass design behind the coefficient table, for any rate.
//
// Band i's filter is H(z) = 2 alpha (1 - z^-2) / (1 - 2 gamma z^-1 + 2 beta z^-2). It is
// the bilinear transform, s = (1 - z^-1) / (1 + z^-1), of the analog band-pass
// H(s) = W s / (s^2 + W s + O^2): multiplying through by (1 + z^-1)^2 gives
//     W (1 - z^-2) / ((1 + W + O^2) - 2 (1 - O^2) z^-1 + (1 - W + O^2) z^-2),
// so, with D = 1 + W + O^2 and t = W / (1 + O^2),
//     2 alpha = W / D = t / (1 + t)
//     2 beta  = (1 - W + O^2) / D = (1 - t) / (1 + t)      hence alpha = (0.5 - beta) / 2
//     gamma   = (1 - O^2) / D = cos(w0) / (1 + t) = (0.5 + beta) cos(w0),
// where a digital frequency w (radians per sample) maps to the analog O = tan(w / 2),
// and O = tan(w0 / 2) is the peak, where the gain is exactly 1. The half-power points
// are where |O'^2 - O^2| = W O': O1 O2 = O^2 and O2 - O1 = W. The band's width in
// octaves is log2(w2 / w1), with wk = 2 atan(Ok).
//
// Keeping the peak f0 and the width N in octaves at a rate fs: O = tan(pi f0 / fs);
// the edges are O / r and O r for the r > 1 that solves atan(O r) / atan(O / r) = 2^N
// (the ratio rises from 1 at r = 1 without bound, so bisection finds it); then
// W = O (r - 1/r), t = W / (1 + O^2), and alpha, beta, gamma as above. alpha is
// computed as t / (2 (1 + t)), not as (0.5 - beta) / 2, which would cancel digits.
//
// The constants come from the table the other way round (ShapeOf): t from alpha, as
// t = 2 alpha / (1 - 2 alpha) (beta is close to 0.5, so 0.5 - beta keeps few of its
// digits), the exact beta of that t, cos(w0) = gamma / (0.5 + beta), then W, r and N.
// From these seventeen-digit constants the design gives back the 44100 Hz table to
// within 2 units in the last place (the test shows the figure).

#include "CoefDesign.h"

#include <cmath>
#include <numbers>

const BandShape kBandShapes[kBandCount] = {
    {30.768711982359118, 0.99614594817521851}, //   31 Hz
    {62.237968489083038, 0.99960392626797012}, //   62 Hz
    {125.45843403365593, 0.99683832508942039}, //  125 Hz
    {250.11520797565825, 0.99387082306619901}, //  250 Hz
    {500.19914237390418, 0.98764683737171999}, //  500 Hz
    {1000.4927963773416, 0.97488508822838871}, //   1 kHz
    {1999.5122196797508, 0.94832439836611415}, //   2 kHz
    {3998.7814544304165, 0.89233661196698189}, //   4 kHz
    {7999.4030569372544, 0.77813717391723503}, //   8 kHz
    {16003.169112002384, 0.58191616754360731}, //  16 kHz
};

namespace {

constexpr double kPi = std::numbers::pi;

// log2 of the ratio of the digital edge frequencies for analog edges O / r and O r.
double OctavesBetween(double o, double r) {
    return std::log2(std::atan(o * r) / std::atan(o / r));
}

} // namespace

BandShape ShapeOf(const Coef& row, double rate) {
    const double alpha = row.alpha;
    const double t = 2.0 * alpha / (1.0 - 2.0 * alpha);
    const double beta = 0.5 * (1.0 - t) / (1.0 + t);
    const double w0 = std::acos(row.gamma / (0.5 + beta));
    const double o = std::tan(w0 / 2.0);
    const double spread = t * (1.0 + o * o) / o; // r - 1/r
    const double r = (spread + std::sqrt(spread * spread + 4.0)) / 2.0;
    return {w0 * rate / (2.0 * kPi), OctavesBetween(o, r)};
}

Coef DesignRow(const BandShape& shape, double rate) {
    const double o = std::tan(kPi * shape.peakHz / rate);
    // Bisection on log r: the edges' ratio grows with r.
    double low = 0.0;
    double high = 64.0;
    for (int k = 0; k < 200; k++) {
        const double mid = 0.5 * (low + high);
        if (mid <= low || mid >= high)
            break;
        (OctavesBetween(o, std::exp(mid)) < shape.widthOctaves ? low : high) = mid;
    }
    const double r = std::exp(0.5 * (low + high));
    const double t = o * (r - 1.0 / r) / (1.0 + o * o);
    const double beta = 0.5 * (1.0 - t) / (1.0 + t);
    const double alpha = 0.5 * t / (1.0 + t);
    const double gamma = (0.5 + beta) * std::cos(2.0 * kPi * shape.peakHz / rate);
    return {static_cast<float>(alpha), static_cast<float>(beta), static_cast<float>(gamma)};
}

bool CoefsForRate(double rate, Coef (&rows)[kBandCount]) {
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate))
        return false;
    for (int i = 0; i < kBandCount; i++) {
        if (rate == 44100.0)
            rows[i] = coefs[i];
        else if (kBandShapes[i].peakHz >= kHighestPeakFraction * rate)
            rows[i] = Coef{0.0f, 0.0f, 0.0f};
        else
            rows[i] = DesignRow(kBandShapes[i], rate);
    }
    return true;
}
