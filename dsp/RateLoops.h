// The rate kernels' loops, included by each file that builds them for a processor
// feature set (RateKernel.cpp: the plain build; RateKernelAvx2.cpp: AVX2 with FMA;
// RateKernelAvx512.cpp: AVX-512). The loops over the lanes are written so that the
// compiler vectorizes them; every build does the same double-precision operations in
// the same order, so that every build gives the same output bit for bit. The compiler fuses nothing
// (-ffp-contract=off); the second-order sections fuse where they say so, by Fma, which every build
// rounds alike (one rounding per fused step).
//
// Warped, band i is y = 2 alpha (x - E^2 x) + 2 gamma E y - 2 beta E^2 y, with
// E = z^-m A. The input's x - E^2 x is the same for every band, so each channel
// computes it once. For m >= 1, E's outputs depend only on earlier frames. For m = 0
// the allpass passes a2 times its present input: with r1, r2 the parts of E y and
// E (E y) from earlier frames, E y = a2 y + r1 and E E y = a2 (a2 y + r1) + r2, so
//     y (1 - 2 gamma a2 + 2 beta a2^2) = u + (2 gamma - 2 beta a2) r1 - 2 beta r2.
// Each allpass step is a2 (in - y2) + a1 (x1 - y1) + x2.
//
// Table (44100 Hz), each lane is its stored row in double precision, state and all:
//     y = fma(2 gamma, y1, fma(-2 beta, y2, fma(2 alpha, x - x2, guard))).
// The band's output is y itself, with no rounding to float between frames.
//
// Biquad, each channel's input runs through the shared zeros x - E^2 x (m = 0), and each
// lane is the fitted second-order filter over that:
//     y = fma(-a1, y1, fma(-a2, y2, fma(b0, g0, fma(b1, g1, fma(b2, g2, guard))))).
// Both loops keep the lanes' state in GCC vector variables of four doubles (eight in the
// AVX-512 build), which each build maps onto its registers (two SSE2 registers each in
// the plain build, one AVX2 register in the AVX2 build, one AVX-512 register); the
// operations on them are the same lane by lane, so the builds agree bit for bit. Each
// lane's output times 1 plus its band's factor is summed in double (fused) in an order
// every width keeps (RunSections) and rounded to float once per channel. The ramp's
// factors are rounded to float by vector conversions: taken from a float array instead,
// g++ -O3 -mavx2 dropped that rounding, and the builds disagreed.

#ifndef RATE_LOOPS_H
#define RATE_LOOPS_H

#include "RateKernel.h"

#include <algorithm>
#include <cmath>
#if defined(__FMA__) || defined(__AVX512F__)
#include <immintrin.h>
#endif

namespace {

// Keeps the recursions out of subnormal numbers through long silences; its share of
// the output is far below a float's resolution.
constexpr double kDenormalGuard = 1e-20;

inline double Admit(float s) {
    return std::fabs(s) <= kFloatInputLimit ? static_cast<double>(s) : 0.0;
}

// The input of the shared zeros: the allpasses would ring down into subnormal numbers
// through a silence, so the guard rides on their input. It passes them unchanged (an
// allpass has gain 1 at 0 Hz), so x - E^2 x removes it again: what is left of it is 0
// or far above the subnormal range.
inline double Guarded(float s) {
    return Admit(s) + kDenormalGuard;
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

// Frame f's output: the lanes' outputs (lane 10 c + i) scaled by the bands' factors and
// summed in band order.
inline void Write(const double (&band)[kRateLanes], const float (&factor)[kBandCount],
                  const FloatBuffers& io, int32_t f) {
    alignas(32) float out[kRateLanes];
    for (int i = 0; i < kBandCount; i++) {
        out[i] = Scaled(band[i], factor[i]);
        out[kBandCount + i] = Scaled(band[kBandCount + i], factor[i]);
    }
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

// Channel c's x - E^2 x for its input x of the frame at ring position now (then: now - m).
template <bool kNoDelay>
inline double SharedZeros(RateBank& r, int c, double x, int now, int then) {
    const double xd = kNoDelay ? x : r.xRing[then][c];
    const double s =
        AllpassStep(r.a1, r.a2, xd, &r.xap[0][c], &r.xap[1][c], &r.xap[2][c], &r.xap[3][c]);
    const double sd = kNoDelay ? s : r.xsRing[then][c];
    const double s2 =
        AllpassStep(r.a1, r.a2, sd, &r.xap[4][c], &r.xap[5][c], &r.xap[6][c], &r.xap[7][c]);
    if (!kNoDelay) {
        r.xRing[now][c] = x;
        r.xsRing[now][c] = s;
    }
    return x - s2;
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
        for (int c = 0; c < 2; c++)
            ff[c] = SharedZeros<kNoDelay>(r, c, Guarded((c == 0 ? io.inLeft : io.inRight)[f]), now,
                                          then);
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
        Write(band, factor, io, f);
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
        for (int c = 0; c < 2; c++) {
            r.x[3][c] = r.x[2][c];
            r.x[2][c] = r.x[1][c];
            r.x[1][c] = r.x[0][c];
            r.x[0][c] = x[c];
        }
        Write(band, factor, io, f);
    }
}

using Quad = double __attribute__((vector_size(32)));
using QuadFloat = float __attribute__((vector_size(16)));
using Pair = double __attribute__((vector_size(16)));
constexpr int kQuads = kRateLanes / 4;

// A row of the bank's lane constants read as vectors, which may alias the doubles
// (may_alias); the rows are aligned to 64 bytes.
using AliasQuad = double __attribute__((vector_size(32), may_alias));
template <class Alias> inline const Alias* LaneVectors(const double* row) {
    return static_cast<const Alias*>(static_cast<const void*>(row));
}

inline void LoadQuads(const double* from, Quad (&to)[kQuads]) {
    for (int k = 0; k < kQuads; k++)
        __builtin_memcpy(&to[k], from + 4 * k, sizeof(Quad));
}

inline void StoreQuads(const Quad (&from)[kQuads], double* to) {
    for (int k = 0; k < kQuads; k++)
        __builtin_memcpy(to + 4 * k, &from[k], sizeof(Quad));
}

// What the biquad's lanes are scaled by, 1 plus the bands' factors: band 2k and 2k + 1
// in quad k.
inline void QuadFactors(const float (&factor)[kBandCount], Quad (&gain)[kQuads]) {
    for (int k = 0; k < kQuads; k++) {
        const double even = 1.0 + static_cast<double>(factor[2 * k]);
        const double odd = 1.0 + static_cast<double>(factor[2 * k + 1]);
        gain[k] = Quad{even, even, odd, odd};
    }
}

// a fused multiply-add on every lane: the processor's instruction where the build has
// it, std::fma otherwise, so that every build rounds once per fused step.
// Fma and RunSections are internal and Fma is inlined, so that the plain build's warning
// about passing AVX vectors without AVX concerns no call that crosses a boundary.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
inline __attribute__((always_inline)) Quad Fma(Quad a, Quad b, Quad c) {
#if defined(__FMA__) && defined(__AVX__)
    return _mm256_fmadd_pd(a, b, c);
#else
    Quad r;
    for (int k = 0; k < 4; k++)
        r[k] = std::fma(a[k], b[k], c[k]);
    return r;
#endif
}

inline __attribute__((always_inline)) Pair Fma(Pair a, Pair b, Pair c) {
#if defined(__FMA__) && defined(__AVX__)
    return _mm_fmadd_pd(a, b, c);
#else
    Pair r;
    for (int k = 0; k < 2; k++)
        r[k] = std::fma(a[k], b[k], c[k]);
    return r;
#endif
}

// One step of the shared allpass over (left, right) pairs, fused so that the chain from
// its last output to this one is a single fused multiply-add:
//     out = a2 in + a1 x1 + x2 - a1 y1 - a2 y2.
inline __attribute__((always_inline)) Pair FusedAllpass(Pair a1, Pair a2, Pair minusA1,
                                                        Pair minusA2, Pair in, Pair x1, Pair x2,
                                                        Pair y1, Pair y2) {
    return Fma(minusA1, y1, Fma(minusA2, y2, Fma(a2, in, Fma(a1, x1, x2))));
}

// Frames per pass of the sections' loop: the channels' inputs to the sections for a
// piece are made first (for the biquads, the shared zeros' recursion), then the lanes
// run over them, so
// that each loop keeps its own state in registers.
constexpr int kSectionPiece = 64;

// The biquads' inputs of count frames from frame start, as (left, right) pairs: the
// input through the shared zeros x - E^2 x.
inline void SectionInputs(RateBank& r, const FloatBuffers& io, int32_t start, int count, Pair* in) {
    // The two allpasses: the last two inputs x, E's last two outputs s1 (the second
    // allpass's inputs) and the second's last two outputs s2.
    const Pair ap1 = Pair{} + r.a1;
    const Pair ap2 = Pair{} + r.a2;
    Pair x1;
    Pair x2;
    Pair s1p1;
    Pair s1p2;
    Pair s2p1;
    Pair s2p2;
    __builtin_memcpy(&x1, r.xap[0], sizeof x1);
    __builtin_memcpy(&x2, r.xap[1], sizeof x2);
    __builtin_memcpy(&s1p1, r.xap[2], sizeof s1p1);
    __builtin_memcpy(&s1p2, r.xap[3], sizeof s1p2);
    __builtin_memcpy(&s2p1, r.xap[6], sizeof s2p1);
    __builtin_memcpy(&s2p2, r.xap[7], sizeof s2p2);
    for (int f = 0; f < count; f++) {
        const Pair x = Pair{Guarded(io.inLeft[start + f]), Guarded(io.inRight[start + f])};
        const Pair s1 = FusedAllpass(ap1, ap2, -ap1, -ap2, x, x1, x2, s1p1, s1p2);
        const Pair s2 = FusedAllpass(ap1, ap2, -ap1, -ap2, s1, s1p1, s1p2, s2p1, s2p2);
        x2 = x1;
        x1 = x;
        s1p2 = s1p1;
        s1p1 = s1;
        s2p2 = s2p1;
        s2p1 = s2;
        in[f] = x - s2;
    }
    __builtin_memcpy(r.xap[0], &x1, sizeof x1);
    __builtin_memcpy(r.xap[1], &x2, sizeof x2);
    __builtin_memcpy(r.xap[2], &s1p1, sizeof s1p1);
    __builtin_memcpy(r.xap[3], &s1p2, sizeof s1p2);
    __builtin_memcpy(r.xap[4], &s1p1, sizeof s1p1);
    __builtin_memcpy(r.xap[5], &s1p2, sizeof s1p2);
    __builtin_memcpy(r.xap[6], &s2p1, sizeof s2p1);
    __builtin_memcpy(r.xap[7], &s2p2, sizeof s2p2);
}

#define EQ_RATE_INLINE __attribute__((always_inline))

// Eight lanes of doubles, for the AVX-512 build: two quads side by side.
using Oct = double __attribute__((vector_size(64)));
using OctFloat = float __attribute__((vector_size(32)));
using AliasOct = double __attribute__((vector_size(64), may_alias));

inline __attribute__((always_inline)) Oct Fma(Oct a, Oct b, Oct c) {
#if defined(__AVX512F__)
    return _mm512_fmadd_pd(a, b, c);
#else
    Oct r;
    for (int k = 0; k < 8; k++)
        r[k] = std::fma(a[k], b[k], c[k]);
    return r;
#endif
}

// The sections' vectors of W lanes (4: quads, 8: octs), over kSectionLanes lanes: the
// last oct's four lanes past the twenty have zero constants, state and guard, so that
// their outputs are exactly 0 and add exactly nothing to the sums.
template <int W> struct SectionLanes;
template <> struct SectionLanes<4> {
    using V = Quad;
    using F = QuadFloat;
    using Alias = AliasQuad;
    static constexpr int kCount = kQuads;
    EQ_RATE_INLINE static V Join(Quad a, Quad) { return a; }
    EQ_RATE_INLINE static V Spread(Pair p) { return __builtin_shufflevector(p, p, 0, 1, 0, 1); }
    EQ_RATE_INLINE static Quad Low(V v) { return v; }
};
template <> struct SectionLanes<8> {
    using V = Oct;
    using F = OctFloat;
    using Alias = AliasOct;
    static constexpr int kCount = kSectionLanes / 8;
    EQ_RATE_INLINE static V Join(Quad a, Quad b) {
        return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    // By way of a quad: g++ made the direct shuffle a 16-byte store and a 64-byte load,
    // which stalls store forwarding on every frame.
    EQ_RATE_INLINE static V Spread(Pair p) {
        const Quad q = __builtin_shufflevector(p, p, 0, 1, 0, 1);
        return __builtin_shufflevector(q, q, 0, 1, 2, 3, 0, 1, 2, 3);
    }
    EQ_RATE_INLINE static Quad Low(V v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
};

// The second-order sections over vectors of W lanes, lane 2 i + c (band i of channel
// c): kTableRows the stored rows at 44100 Hz, else the fitted biquads over the shared
// zeros. Each channel's sum runs in the order of eight-lane groups whatever W is: lane
// l's scaled outputs are summed over l, l + 8, l + 16 first, then the lanes of a
// channel in the order ((0 + 2) + (4 + 6)) for the left one, so that the quads and the
// octs give the same sums.
template <int W, bool kTableRows, bool kRamp>
void RunSections(RateBank& r, FilterBankState& bank, const FloatBuffers& io, int32_t frameCount,
                 const GainRamp* ramp) {
    using L = SectionLanes<W>;
    using V = typename L::V;
    constexpr int kCount = L::kCount;
    constexpr int kSums = 8 / W;
    constexpr auto kSize = static_cast<std::size_t>(kCount);
    // Per quad (with a padding quad past the twenty lanes): 1 plus the factors, and the
    // ramp's ends.
    Quad quadGain[kSectionLanes / 4];
    Quad rampFrom[kSectionLanes / 4] = {};
    Quad rampDelta[kSectionLanes / 4] = {};
    {
        float factor[kBandCount];
        Factors(bank, nullptr, 0, factor);
        Quad gain[kQuads];
        QuadFactors(factor, gain);
        for (int k = 0; k < kSectionLanes / 4; k++)
            quadGain[k] = k < kQuads ? gain[k] : Quad{} + 1.0;
    }
    if (kRamp)
        for (int k = 0; k < kQuads; k++) {
            const double from[2] = {ramp->from[2 * k], ramp->from[2 * k + 1]};
            const double to[2] = {ramp->to[2 * k], ramp->to[2 * k + 1]};
            rampFrom[k] = Quad{from[0], from[0], from[1], from[1]};
            rampDelta[k] = Quad{to[0] - from[0], to[0] - from[0], to[1] - from[1], to[1] - from[1]};
        }
    V gain[kSize];
    V from[kSize];
    V delta[kSize];
    V guard[kSize];
    for (int k = 0; k < kCount; k++) {
        const int a = W == 4 ? k : 2 * k;
        const int b = W == 4 ? k : 2 * k + 1;
        gain[k] = L::Join(quadGain[a], quadGain[b]);
        from[k] = L::Join(rampFrom[a], rampFrom[b]);
        delta[k] = L::Join(rampDelta[a], rampDelta[b]);
        guard[k] = L::Join(Quad{} + (4 * a < kRateLanes ? kDenormalGuard : 0.0),
                           Quad{} + (4 * b < kRateLanes ? kDenormalGuard : 0.0));
    }
    // The channels' last two inputs to the sections, as (left, right, left, right).
    Quad q1;
    Quad q2;
    __builtin_memcpy(&q1, r.qIn[0], sizeof q1);
    __builtin_memcpy(&q2, r.qIn[1], sizeof q2);
    V g1 = L::Join(q1, q1);
    V g2 = L::Join(q2, q2);
    // The lanes' constants and state stay in the bank between calls, in the order the
    // loop takes them: a call converts or rebuilds nothing. The constants are read
    // where they are, as the loop's memory operands, without a copy per call.
    const auto* const c0 = LaneVectors<typename L::Alias>(r.q[0]);
    const auto* const c1 = LaneVectors<typename L::Alias>(r.q[1]);
    const auto* const c2 = LaneVectors<typename L::Alias>(r.q[2]);
    const auto* const fb1 = LaneVectors<typename L::Alias>(r.q[3]);
    const auto* const fb2 = LaneVectors<typename L::Alias>(r.q[4]);
    V y1[kSize];
    V y2[kSize];
    __builtin_memcpy(y1, r.qOut[0], sizeof y1);
    __builtin_memcpy(y2, r.qOut[1], sizeof y2);
    Pair in[kSectionPiece];
    for (int32_t start = 0; start < frameCount; start += kSectionPiece) {
        const int count = static_cast<int>(std::min<int32_t>(frameCount - start, kSectionPiece));
        if (!kTableRows)
            SectionInputs(r, io, start, count, in);
        for (int j = 0; j < count; j++) {
            const int32_t f = start + j;
            const Pair x = kTableRows ? Pair{Admit(io.inLeft[f]), Admit(io.inRight[f])} : in[j];
            const V g0 = L::Spread(x);
            const V d = g0 - g2;
            if (kRamp) {
                // RampFactor's steps, on the vectors.
                const V fraction = V{} + (ramp->done + f + 1) * (1.0 / kGainRampFrames);
                for (int k = 0; k < kCount; k++)
                    gain[k] =
                        __builtin_convertvector(
                            __builtin_convertvector(from[k] + delta[k] * fraction, typename L::F),
                            V) +
                        1.0;
            }
            V sum[static_cast<std::size_t>(kSums)] = {};
#pragma GCC unroll 5
            for (int k = 0; k < kCount; k++) {
                // The rows: 2 alpha (x - x2) + 2 gamma y1 - 2 beta y2. The biquads:
                // b0 g0 + b1 g1 + b2 g2 - a1 y1 - a2 y2. The feedback terms are stored
                // with their signs, so each is one fused step; y1's is the last, so that
                // the recursion's chain from frame to frame is one fused multiply-add.
                const V u = kTableRows ? Fma(c0[k], d, guard[k])
                                       : Fma(c0[k], g0, Fma(c1[k], g1, Fma(c2[k], g2, guard[k])));
                const V y = Fma(fb1[k], y1[k], Fma(fb2[k], y2[k], u));
                y2[k] = y1[k];
                y1[k] = y;
                sum[k % kSums] = Fma(y, gain[k], sum[k % kSums]);
            }
            g2 = g1;
            g1 = g0;
            const auto lane = [&sum](int l) { return sum[l / W][l % W]; };
            io.outLeft[f] = static_cast<float>((lane(0) + lane(2)) + (lane(4) + lane(6)));
            io.outRight[f] = static_cast<float>((lane(1) + lane(3)) + (lane(5) + lane(7)));
        }
    }
    __builtin_memcpy(r.qOut[0], y1, sizeof y1);
    __builtin_memcpy(r.qOut[1], y2, sizeof y2);
    q1 = L::Low(g1);
    q2 = L::Low(g2);
    __builtin_memcpy(r.qIn[0], &q1, sizeof q1);
    __builtin_memcpy(r.qIn[1], &q2, sizeof q2);
}

#pragma GCC diagnostic pop

// The bank's loop for its kind; the sections over octs where the build has AVX-512.
#if defined(__AVX512F__)
constexpr int kSectionWidth = 8;
#else
constexpr int kSectionWidth = 4;
#endif
inline void RunRateLoops(RateBank& rates, FilterBankState& bank, const FloatBuffers& io,
                         int32_t frameCount, const GainRamp* ramp) {
    if (rates.kind == RateKind::kTable && ramp)
        RunSections<kSectionWidth, true, true>(rates, bank, io, frameCount, ramp);
    else if (rates.kind == RateKind::kTable)
        RunSections<kSectionWidth, true, false>(rates, bank, io, frameCount, ramp);
    else if (rates.kind == RateKind::kBiquad && ramp)
        RunSections<kSectionWidth, false, true>(rates, bank, io, frameCount, ramp);
    else if (rates.kind == RateKind::kBiquad)
        RunSections<kSectionWidth, false, false>(rates, bank, io, frameCount, ramp);
    else if (rates.kind == RateKind::kFitted)
        RunFitted(rates, bank, io, frameCount, ramp);
    else if (rates.kind == RateKind::kWarped && rates.delay == 0)
        RunWarped<true>(rates, bank, io, frameCount, ramp);
    else if (rates.kind == RateKind::kWarped)
        RunWarped<false>(rates, bank, io, frameCount, ramp);
}

} // namespace

#endif
