// The filter bank over float buffers at any rate, by a RateDesign (at 44100 Hz its rows):
// the twenty (channel, band) filters as lanes, lane 10 c + i for band i of channel c
// (0 left, 1 right), all state in double precision. The input and output conventions
// are those of FloatKernelFunc (Kernels.h).
#ifndef RATE_KERNEL_H
#define RATE_KERNEL_H

#include "GainRamp.h"
#include "Kernels.h"
#include "RateDesign.h"

#include <cstdint>

constexpr int kRateLanes = 2 * kBandCount;
// The sections' lanes: the twenty and padding up to a whole number of eight-lane groups.
constexpr int kSectionLanes = 24;
constexpr int kWarpRing = 32; // a power of two above kMaxWarpDelay

// The design's constants spread over the lanes, and the filters' state. Plain data of
// a fixed size: an instance holds one, and running it allocates nothing.
struct RateBank {
    RateKind kind = RateKind::kTable;
    int delay = 0;
    double a1 = 0, a2 = 0;
    // Warped: 2 alpha, 2 gamma, 2 beta of each lane's row; for m = 0 the terms that
    // solve the loop without delay (see RateKernel.cpp).
    alignas(32) double twoAlpha[kRateLanes] = {};
    alignas(32) double twoGamma[kRateLanes] = {};
    alignas(32) double twoBeta[kRateLanes] = {};
    alignas(32) double loopC1[kRateLanes] = {};
    alignas(32) double loopInv[kRateLanes] = {};
    // Fitted: b0..b4 and a1..a4 per lane.
    alignas(32) double b[5][kRateLanes] = {};
    alignas(32) double a[5][kRateLanes] = {};

    // State, cleared by Clear().
    int position = 0; // of the rings
    // Warped: per lane the band output y and E's first output s1 over the last
    // kWarpRing frames, and the two allpasses' last inputs and outputs.
    alignas(32) double yRing[kWarpRing][kRateLanes] = {};
    alignas(32) double sRing[kWarpRing][kRateLanes] = {};
    alignas(32) double ap[8][kRateLanes] = {}; // x1, x2, y1, y2 of the first, then the second
    // Warped: per channel, x and E x over the rings, and the allpasses' state; the
    // input delayed by E twice is shared by the bands.
    double xRing[kWarpRing][2] = {};
    double xsRing[kWarpRing][2] = {};
    double xap[8][2] = {};
    // Fitted: per channel the last four inputs, per lane the last four outputs.
    double x[4][2] = {};
    alignas(32) double y[4][kRateLanes] = {};
    // Table and biquad, their lanes in the order 2 i + c (band i of channel c), padded
    // with zeros to kSectionLanes: b0, b1, b2, -a1, -a2 of each lane (table: 2 alpha, 0, 0, 2
    // gamma, -2 beta); the sections' last two inputs (the shared zeros' outputs; table: the input),
    // as (left, right, left, right); each lane's last two outputs. The shared zeros' allpasses keep
    // their state in xap.
    alignas(64) double q[5][kSectionLanes] = {};
    alignas(32) double qIn[2][4] = {};
    alignas(64) double qOut[2][kSectionLanes] = {};

    // Takes the design's constants (for every kind) and clears the state.
    void Set(const RateDesign& design);
    void Clear();
};

// Runs frameCount frames; factors are the bank's gainFactor, or the ramp's as
// FloatKernelFunc describes.
void RunRateBank(RateBank& rates, FilterBankState& bank, const FloatBuffers& io, int32_t frameCount,
                 const GainRamp* ramp);

// The builds of the loops RunRateBank runs: the plain one, on every processor, and on
// x86-64 the AVX2 one (with FMA) and the AVX-512 one. Every build gives the same output bit for
// bit; RunRateBank calls BestRateBank()'s, chosen once at load.
using RateBankFunc = void (*)(RateBank& rates, FilterBankState& bank, const FloatBuffers& io,
                              int32_t frameCount, const GainRamp* ramp);
void RunRateBankPlain(RateBank& rates, FilterBankState& bank, const FloatBuffers& io,
                      int32_t frameCount, const GainRamp* ramp);
#if defined(__x86_64__)
void RunRateBankAvx2(RateBank& rates, FilterBankState& bank, const FloatBuffers& io,
                     int32_t frameCount, const GainRamp* ramp);
void RunRateBankAvx512(RateBank& rates, FilterBankState& bank, const FloatBuffers& io,
                       int32_t frameCount, const GainRamp* ramp);
#endif
RateBankFunc BestRateBank();

#endif
