// The filter bank at any rate from 8000 Hz to 768000 Hz, made to sound as it does at
// 44100 Hz: every band's complex response follows that of its 44100 Hz row, so that the
// band sum at every gain set does too (the sum is linear in the gain factors).
//
// At 44100 Hz the stored rows run as they are. Above it, each band keeps its 44100 Hz
// row, with each unit delay z^-1 replaced by E(z) = z^-m A(z), a delay of m samples and
// a second-order allpass A(z) = (a2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2) that
// every band shares; E delays by rate / 44100 samples at 0 Hz and turns the phase by
// exactly -pi at 22050 Hz, so that the bands' zeros stay at 22050 Hz. From 44100 Hz up to
// kBiquadTop (48000 Hz among them) each channel's input runs once through those shared
// zeros, x - E^2 x (m = 0), and each band is a second-order filter fitted at
// instantiation to the complex response of its 44100 Hz row over those zeros: five
// multiplies per band, against the warped rows' allpasses. Below 44100 Hz, each band is a
// fourth-order filter fitted at instantiation to the complex response of its 44100 Hz
// row (RateFit.cpp).
#ifndef RATE_DESIGN_H
#define RATE_DESIGN_H

#include "Coefs.h"

#include <complex>

constexpr double kLowestRate = 8000.0;
constexpr double kHighestRate = 768000.0;
// Rates above 44100 Hz and below this one run fitted second-order bands; above it, the
// fit's error at 20 kHz outgrows what the warped rows give (Lv2RateTest).
constexpr double kBiquadTop = 49000.0;

// The longest delay m, at kHighestRate (m = ceil(rate / 44100) - 2).
constexpr int kMaxWarpDelay = 16;

enum class RateKind {
    kTable,  // 44100 Hz: the stored rows
    kWarped, // above 44100 Hz: the rows over E(z)
    kFitted, // below 44100 Hz: a fitted fourth-order filter per band
    kBiquad, // from 44100 Hz up to kBiquadTop: a fitted second-order filter per band
};

// The highest order of a fitted band.
constexpr int kMaxFitOrder = 4;

// Band i's fitted filter: (b0 + b1 z^-1 + ... + b4 z^-4) / (1 + a1 z^-1 + ... + a4 z^-4);
// a second-order one has b3, b4, a3 and a4 at 0.
struct FittedBand {
    double b[5];
    double a[5]; // a[0] is 1
};

struct RateDesign {
    double rate = 0;
    RateKind kind = RateKind::kTable;
    int delay = 0;         // m, for kWarped
    double a1 = 0, a2 = 0; // the allpass, for kWarped
    FittedBand fitted[kBandCount] = {};
    double zeros[3] = {}; // for kBiquad: the shared zeros' g0 + g1 z^-1 + g2 z^-2
};

// For kBiquad, the shared zeros: g0 + g1 z^-1 + g2 z^-2, a pair on the unit circle at
// 22050 Hz with gain 1 at 0 Hz, through which the input runs before the bands.
void SharedZeros(double rate, double (&g)[3]);
std::complex<double> SharedZerosResponse(double rate, double hz);

// The allpass coefficients of E at a rate above 44100 Hz, and m.
void WarpAllpass(double rate, int& delay, double& a1, double& a2);

// The design for a rate; false for a rate outside kLowestRate..kHighestRate (or not a
// number). Deterministic: the same rate gives the same design bit for bit. The last few
// fitted designs are kept (under a lock: for instantiation, never the audio path), so
// that instances at one rate fit their bands once.
bool DesignForRate(double rate, RateDesign& design);

// Band i's response at hz at 44100 Hz, from its stored row.
std::complex<double> TableBandResponse(int band, double hz);

// Band i's response at hz as the design runs it (for the design's own rate).
std::complex<double> DesignBandResponse(const RateDesign& design, int band, double hz);

// Fits band i's filter of order 2 or 4 (at most kMaxFitOrder) at a rate (RateFit.cpp).
FittedBand FitBand(int band, double rate, int order);

#endif
