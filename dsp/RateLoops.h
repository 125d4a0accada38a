// The rate kernels' loops, included by each file that builds them for a processor
// feature set (RateKernel.cpp: the plain build; RateKernelAvx2.cpp: AVX2). The loops
// over the lanes are written so that the compiler vectorizes them; every build does the
// same double-precision operations in the same order, without fused multiply-adds,
// so that every build gives the same output bit for bit.
//
// Warped, band i is y = 2 alpha (x - E^2 x) + 2 gamma E y - 2 beta E^2 y, with
// E = z^-m A. The input's x - E^2 x is the same for every band, so each channel
// computes it once. For m >= 1, E's outputs depend only on earlier frames. For m = 0
// the allpass passes a2 times its present input: with r1, r2 the parts of E y and
// E (E y) from earlier frames, E y = a2 y + r1 and E E y = a2 (a2 y + r1) + r2, so
//     y (1 - 2 gamma a2 + 2 beta a2^2) = u + (2 gamma - 2 beta a2) r1 - 2 beta r2.
// Each allpass step is a2 (in - y2) + a1 (x1 - y1) + x2.

#ifndef RATE_LOOPS_H
#define RATE_LOOPS_H

#include "RateKernel.h"

#include <cmath>

namespace {

// Keeps the recursions out of subnormal numbers through long silences; its share of
// the output is far below a float's resolution.
constexpr double kDenormalGuard = 1e-20;

inline double Admit(float s) {
    return std::fabs(s) <= kFloatInputLimit ? static_cast<double>(s) : 0.0;
}

inline float Scaled(double y, float factor) {
    const float out = static_cast<float>(y);
    return static_cast<float>(static_cast<double>(out) * factor + out);
}

// The bands' factors for frame f.
inline void Factors(const FilterBankState& bank, const GainRamp* ramp, int32_t f,
                    float (&factor)[kBandCount]) {
    for (int i = 0; i < kBandCount; i++)
        factor[i] = ramp ? RampFactor(*ramp, i, ramp->done + f + 1) : bank.gainFactor[i];
}

inline void Write(const float (&out)[kRateLanes], const FloatBuffers& io, int32_t f) {
    for (int c = 0; c < 2; c++) {
        float sum = out[kBandCount * c];
        for (int k = 1; k < kBandCount; k++)
            sum = sum + out[kBandCount * c + k];
        (c == 0 ? io.outLeft : io.outRight)[f] = sum;
    }
}

// One allpass step over state (x1, x2, y1, y2) at s[0..3][lane].
inline double AllpassStep(double a1, double a2, double in, double* x1, double* x2, double* y1,
                          double* y2) {
    const double out = a2 * (in - *y2) + a1 * (*x1 - *y1) + *x2;
    *x2 = *x1;
    *x1 = in;
    *y2 = *y1;
    *y1 = out;
    return out;
}

template <bool kNoDelay>
void RunWarped(RateBank& r, FilterBankState& bank, const FloatBuffers& io, int32_t frameCount,
               const GainRamp* ramp) {
    const double a1 = r.a1;
    const double a2 = r.a2;
    const int m = r.delay;
    for (int32_t f = 0; f < frameCount; f++) {
        const int now = r.position;
        const int then = (now - m) & (kWarpRing - 1);
        double ff[2];
        for (int c = 0; c < 2; c++) {
            const double x = Admit((c == 0 ? io.inLeft : io.inRight)[f]);
            const double xd = kNoDelay ? x : r.xRing[then][c];
            const double s =
                AllpassStep(a1, a2, xd, &r.xap[0][c], &r.xap[1][c], &r.xap[2][c], &r.xap[3][c]);
            const double sd = kNoDelay ? s : r.xsRing[then][c];
            const double s2 =
                AllpassStep(a1, a2, sd, &r.xap[4][c], &r.xap[5][c], &r.xap[6][c], &r.xap[7][c]);
            r.xRing[now][c] = x;
            r.xsRing[now][c] = s;
            ff[c] = x - s2;
        }
        float factor[kBandCount];
        Factors(bank, ramp, f, factor);
        // Per lane, so that the loop over the lanes has no index arithmetic and vectorizes.
        alignas(32) double input[kRateLanes];
        alignas(32) double band[kRateLanes];
        for (int i = 0; i < kBandCount; i++) {
            input[i] = ff[0];
            input[kBandCount + i] = ff[1];
        }
        for (int l = 0; l < kRateLanes; l++) {
            const double u = r.twoAlpha[l] * input[l] + kDenormalGuard;
            double y;
            double s1;
            double s2;
            if (kNoDelay) {
                const double r1 = a1 * (r.ap[0][l] - r.ap[2][l]) + r.ap[1][l] - a2 * r.ap[3][l];
                const double r2 = a1 * (r.ap[4][l] - r.ap[6][l]) + r.ap[5][l] - a2 * r.ap[7][l];
                y = (u + r.loopC1[l] * r1 - r.twoBeta[l] * r2) * r.loopInv[l];
                s1 = a2 * y + r1;
                s2 = a2 * s1 + r2;
                r.ap[1][l] = r.ap[0][l];
                r.ap[0][l] = y;
                r.ap[5][l] = r.ap[4][l];
                r.ap[4][l] = s1;
            } else {
                const double yd = r.yRing[then][l];
                s1 = a2 * (yd - r.ap[3][l]) + a1 * (r.ap[0][l] - r.ap[2][l]) + r.ap[1][l];
                const double sd = r.sRing[then][l];
                s2 = a2 * (sd - r.ap[7][l]) + a1 * (r.ap[4][l] - r.ap[6][l]) + r.ap[5][l];
                y = u + r.twoGamma[l] * s1 - r.twoBeta[l] * s2;
                r.ap[1][l] = r.ap[0][l];
                r.ap[0][l] = yd;
                r.ap[5][l] = r.ap[4][l];
                r.ap[4][l] = sd;
                r.yRing[now][l] = y;
                r.sRing[now][l] = s1;
            }
            r.ap[3][l] = r.ap[2][l];
            r.ap[2][l] = s1;
            r.ap[7][l] = r.ap[6][l];
            r.ap[6][l] = s2;
            band[l] = y;
        }
        alignas(32) float out[kRateLanes];
        for (int i = 0; i < kBandCount; i++) {
            out[i] = Scaled(band[i], factor[i]);
            out[kBandCount + i] = Scaled(band[kBandCount + i], factor[i]);
        }
        Write(out, io, f);
        r.position = (now + 1) & (kWarpRing - 1);
    }
}

void RunFitted(RateBank& r, FilterBankState& bank, const FloatBuffers& io, int32_t frameCount,
               const GainRamp* ramp) {
    for (int32_t f = 0; f < frameCount; f++) {
        double x[2];
        for (int c = 0; c < 2; c++)
            x[c] = Admit((c == 0 ? io.inLeft : io.inRight)[f]) + kDenormalGuard;
        float factor[kBandCount];
        Factors(bank, ramp, f, factor);
        alignas(32) double in[5][kRateLanes];
        for (int i = 0; i < kBandCount; i++)
            for (int c = 0; c < 2; c++) {
                in[0][kBandCount * c + i] = x[c];
                for (int k = 1; k < 5; k++)
                    in[k][kBandCount * c + i] = r.x[k - 1][c];
            }
        alignas(32) double band[kRateLanes];
        for (int l = 0; l < kRateLanes; l++) {
            const double y =
                ((r.b[0][l] * in[0][l] + r.b[1][l] * in[1][l]) +
                 (r.b[2][l] * in[2][l] + r.b[3][l] * in[3][l]) + r.b[4][l] * in[4][l]) -
                ((r.a[1][l] * r.y[0][l] + r.a[2][l] * r.y[1][l]) +
                 (r.a[3][l] * r.y[2][l] + r.a[4][l] * r.y[3][l]));
            r.y[3][l] = r.y[2][l];
            r.y[2][l] = r.y[1][l];
            r.y[1][l] = r.y[0][l];
            r.y[0][l] = y;
            band[l] = y;
        }
        alignas(32) float out[kRateLanes];
        for (int i = 0; i < kBandCount; i++) {
            out[i] = Scaled(band[i], factor[i]);
            out[kBandCount + i] = Scaled(band[kBandCount + i], factor[i]);
        }
        for (int c = 0; c < 2; c++) {
            r.x[3][c] = r.x[2][c];
            r.x[2][c] = r.x[1][c];
            r.x[1][c] = r.x[0][c];
            r.x[0][c] = x[c];
        }
        Write(out, io, f);
    }
}

// The bank's loop for its kind.
inline void RunRateLoops(RateBank& rates, FilterBankState& bank, const FloatBuffers& io,
                         int32_t frameCount, const GainRamp* ramp) {
    if (rates.kind == RateKind::kFitted)
        RunFitted(rates, bank, io, frameCount, ramp);
    else if (rates.kind == RateKind::kWarped && rates.delay == 0)
        RunWarped<true>(rates, bank, io, frameCount, ramp);
    else if (rates.kind == RateKind::kWarped)
        RunWarped<false>(rates, bank, io, frameCount, ramp);
}

} // namespace

#endif
