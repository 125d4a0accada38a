// The fourth-order fit of a band below 44100 Hz: B(z) / A(z) of degree 4 over 4 that
// follows the complex response of the band's 44100 Hz row, T, from 20 Hz to 0.4 of the
// rate with weight 1, and on to 0.47 of the rate with weight 0.05 (so that the band goes
// on sensibly above the range that counts, towards what it has at 44100 Hz).
//
// Steiglitz-McBride: each pass solves the linear least-squares problem
// min sum W^2 |B - T A|^2 / |A_prev|^2 for B and A (a0 = 1), starting from the band's
// bilinear design at the rate where its peak lies below 0.45 of the rate, and from
// A = 1 otherwise. After every pass, roots of A on or outside 0.9999 are mirrored
// inside, so A stays stable. A last pass solves for B alone with A fixed, which is
// the best numerator for those poles. Everything is plain double arithmetic in a fixed
// order: the same rate gives the same filter.

#include "CoefDesign.h"
#include "RateDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr int kPasses = 12;
constexpr double kMaxPoleRadius = 0.9999;
// Above 0.4 of the rate: points up to this fraction of the rate, with this weight. The
// two were chosen by the worst error of the band sums (Lv2RateTest) over the rates from
// 22050 to 44100 Hz; larger weights cost the range that counts, smaller ones let the
// bands swing above it.
constexpr double kAboveTop = 0.47;
constexpr double kAboveWeight = 0.05;
// Above 44100 Hz: the points from 20 kHz to just below 22050 Hz, where both the band and
// the shared zeros vanish, with this weight; chosen as kAboveWeight was, over the rates
// from 44100 Hz to kBiquadTop.
constexpr double kAboveWeightHigh = 0.5;
constexpr double kTableRate = 44100.0;
constexpr double kTop = 20000.0;

struct Point {
    double w;      // radians per sample at the rate
    double weight; // of this point's error
    Complex target;
};

// Above 44100 Hz, the weight of a point: 1 over the sum of the bands' magnitudes there,
// so that each point's error counts as a share of what a band sum can reach there.
double RelativeWeight(double hz) {
    double sum = 0;
    for (int i = 0; i < kBandCount; i++)
        sum += std::abs(TableBandResponse(i, hz));
    return 1.0 / sum;
}

// What band i's fitted filter is to follow at hz: its 44100 Hz response, over the shared
// zeros above 44100 Hz.
Complex Target(int band, double rate, double hz) {
    const Complex t = TableBandResponse(band, hz);
    return rate < kTableRate ? t : t / SharedZerosResponse(rate, hz);
}

std::vector<Point> Grid(int band, double rate) {
    std::vector<Point> grid;
    constexpr int kLog = 400;
    // Below 44100 Hz the range that counts ends at 0.4 of the rate, above it at 20 kHz;
    // above that, points on to kAboveTop of the rate (below 44100 Hz) or to 22050 Hz.
    const bool below = rate < kTableRate;
    const double top = below ? 0.4 * rate : kTop;
    const double aboveTop = below ? kAboveTop * rate : 0.98 * kTableRate / 2;
    for (int k = 0; k <= kLog; k++) {
        const double hz = 20.0 * std::pow(top / 20.0, k / static_cast<double>(kLog));
        grid.push_back(
            {2.0 * kPi * hz / rate, below ? 1.0 : RelativeWeight(hz), Target(band, rate, hz)});
    }
    constexpr int kAbove = 30;
    for (int k = 1; k <= kAbove; k++) {
        const double hz = top + (aboveTop - top) * k / kAbove;
        grid.push_back({2.0 * kPi * hz / rate, below ? kAboveWeight : kAboveWeightHigh,
                        Target(band, rate, hz)});
    }
    return grid;
}

// Least squares min |M x - y| by Householder reflections; M is rows x cols, row-major.
std::vector<double> SolveLeastSquares(std::vector<double> matrix, std::vector<double> rhs, int rows,
                                      int cols) {
    double* m = matrix.data();
    double* y = rhs.data();
    std::vector<double> reflector(static_cast<std::size_t>(rows));
    for (int c = 0; c < cols; c++) {
        double norm = 0;
        for (int r = c; r < rows; r++)
            norm += m[r * cols + c] * m[r * cols + c];
        norm = std::sqrt(norm);
        if (norm == 0)
            continue;
        const double alpha = m[c * cols + c] > 0 ? -norm : norm;
        double* v = reflector.data();
        for (int r = c; r < rows; r++)
            v[r - c] = m[r * cols + c];
        v[0] -= alpha;
        double vv = 0;
        for (int r = 0; r < rows - c; r++)
            vv += v[r] * v[r];
        if (vv == 0)
            continue;
        for (int k = c; k < cols; k++) {
            double dot = 0;
            for (int r = c; r < rows; r++)
                dot += v[r - c] * m[r * cols + k];
            const double f = 2.0 * dot / vv;
            for (int r = c; r < rows; r++)
                m[r * cols + k] -= f * v[r - c];
        }
        double dot = 0;
        for (int r = c; r < rows; r++)
            dot += v[r - c] * y[r];
        const double f = 2.0 * dot / vv;
        for (int r = c; r < rows; r++)
            y[r] -= f * v[r - c];
    }
    std::vector<double> solution(static_cast<std::size_t>(cols), 0.0);
    double* x = solution.data();
    for (int c = cols - 1; c >= 0; c--) {
        double s = y[c];
        for (int k = c + 1; k < cols; k++)
            s -= m[c * cols + k] * x[k];
        const double d = m[c * cols + c];
        x[c] = d != 0 ? s / d : 0.0;
    }
    return solution;
}

Complex Poly(const double* p, int degree, Complex zi) {
    Complex v = 0;
    for (int k = degree; k >= 0; k--)
        v = v * zi + p[k];
    return v;
}

// The roots in z of 1 + a1 z^-1 + ... + an z^-n, i.e. of z^n + a1 z^(n-1) + ... + an, by
// Durand-Kerner iteration from fixed starting points, until no root moves any more.
void Roots(const double* a, int order, Complex* roots) {
    const Complex seed(0.4, 0.9);
    Complex r = 1.0;
    for (int i = 0; i < order; i++) {
        roots[i] = r;
        r *= seed;
    }
    for (int pass = 0; pass < 500; pass++) {
        double moved = 0;
        for (int i = 0; i < order; i++) {
            const Complex z = roots[i];
            Complex value = 1.0;
            for (int k = 1; k <= order; k++)
                value = value * z + a[k];
            Complex den = 1.0;
            for (int j = 0; j < order; j++)
                if (j != i)
                    den *= z - roots[j];
            if (den != Complex(0.0)) {
                roots[i] = z - value / den;
                moved = std::max(moved, std::abs(roots[i] - z));
            }
        }
        if (moved < 1e-15)
            break;
    }
}

// A with every root at or beyond kMaxPoleRadius mirrored inside the unit circle (and
// pulled to kMaxPoleRadius where it lies on it).
void Stabilize(double* a, int order) {
    Complex roots[kMaxFitOrder];
    Roots(a, order, roots);
    bool moved = false;
    for (int n = 0; n < order; n++) {
        Complex& r = roots[n];
        const double radius = std::abs(r);
        if (radius < kMaxPoleRadius)
            continue;
        moved = true;
        const double inside = std::min(1.0 / radius, kMaxPoleRadius);
        r = std::polar(inside, std::arg(r));
    }
    if (!moved)
        return;
    Complex p[kMaxFitOrder + 1] = {1.0};
    for (int n = 0; n < order; n++)
        for (int k = n + 1; k >= 1; k--)
            p[k] -= roots[n] * p[k - 1];
    for (int k = 1; k <= order; k++)
        a[k] = p[k].real();
}

double Error(const std::vector<Point>& grid, const FittedBand& f, int order) {
    double sum = 0;
    for (const Point& p : grid) {
        const Complex zi = std::polar(1.0, -p.w);
        sum +=
            p.weight * p.weight * std::norm(Poly(f.b, order, zi) / Poly(f.a, order, zi) - p.target);
    }
    return sum;
}

// The least-squares system of one pass over the grid, as rows of real and imaginary
// parts. With withPoles, the Steiglitz-McBride pass: columns b0..bn and a1..an of
// B - T A, scaled by the weight over the last A, against T (A's a0 = 1) scaled alike.
// Without, B over the fixed A against T, both times the weight.
void PassSystem(const std::vector<Point>& grid, const FittedBand& f, int order, bool withPoles,
                std::vector<double>& m, std::vector<double>& y) {
    const std::size_t cols = static_cast<std::size_t>(withPoles ? 2 * order + 1 : order + 1);
    m.assign(2 * grid.size() * cols, 0.0);
    y.assign(2 * grid.size(), 0.0);
    for (std::size_t n = 0; n < grid.size(); n++) {
        const Point& p = grid[n];
        const Complex zi = std::polar(1.0, -p.w);
        const Complex scale = p.weight / Poly(f.a, order, zi);
        Complex power = 1.0;
        for (std::size_t k = 0; k <= static_cast<std::size_t>(order); k++) {
            const Complex e = power * scale;
            m[2 * n * cols + k] = e.real();
            m[(2 * n + 1) * cols + k] = e.imag();
            if (withPoles && k > 0) {
                const Complex g = -p.target * e;
                m[2 * n * cols + static_cast<std::size_t>(order) + k] = g.real();
                m[(2 * n + 1) * cols + static_cast<std::size_t>(order) + k] = g.imag();
            }
            power *= zi;
        }
        const Complex rhs = withPoles ? p.target * scale : p.weight * p.target;
        y[2 * n] = rhs.real();
        y[2 * n + 1] = rhs.imag();
    }
}

// The best B for the fixed A.
void FitNumerator(const std::vector<Point>& grid, FittedBand& f, int order) {
    std::vector<double> m;
    std::vector<double> y;
    PassSystem(grid, f, order, false, m, y);
    const std::vector<double> b =
        SolveLeastSquares(m, y, 2 * static_cast<int>(grid.size()), order + 1);
    for (int k = 0; k <= order; k++)
        f.b[k] = b[static_cast<std::size_t>(k)];
}

} // namespace

FittedBand FitBand(int band, double rate, int order) {
    const std::vector<Point> grid = Grid(band, rate);
    FittedBand f = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}};
    if (kBandShapes[band].peakHz < 0.45 * rate) {
        const Coef row = DesignRow(kBandShapes[band], rate);
        f.a[1] = -2.0 * row.gamma;
        f.a[2] = 2.0 * row.beta;
    }
    FitNumerator(grid, f, order);
    FittedBand best = f;
    double bestError = Error(grid, f, order);

    const int rows = 2 * static_cast<int>(grid.size());
    std::vector<double> m;
    std::vector<double> y;
    for (int pass = 0; pass < kPasses; pass++) {
        PassSystem(grid, f, order, true, m, y);
        const std::vector<double> x = SolveLeastSquares(m, y, rows, 2 * order + 1);
        for (int k = 1; k <= order; k++)
            f.a[k] = x[static_cast<std::size_t>(order) + static_cast<std::size_t>(k)];
        Stabilize(f.a, order);
        FitNumerator(grid, f, order);
        const double error = Error(grid, f, order);
        if (error < bestError) {
            bestError = error;
            best = f;
        }
    }
    return best;
}
