// Coefficient rows for any sample rate from 22050 Hz to 192000 Hz, by the design that
// the 44100 Hz table follows: each band keeps its peak frequency and its width in
// octaves. CoefDesign.cpp derives the design and its per-band constants.
#ifndef COEF_DESIGN_H
#define COEF_DESIGN_H

#include "Coefs.h"

constexpr double kMinSampleRate = 22050.0;
constexpr double kMaxSampleRate = 192000.0;

// A band whose peak is at or above this fraction of the rate contributes nothing.
constexpr double kHighestPeakFraction = 0.45;

// Each band's peak frequency (Hz) and width between its half-power points (octaves),
// as the 44100 Hz table has them.
struct BandShape {
    double peakHz;
    double widthOctaves;
};
extern const BandShape kBandShapes[kBandCount];

// The shape of a coefficient row at a rate: what the constants above were derived by.
BandShape ShapeOf(const Coef& row, double rate);

// The row of a band of that shape at a rate (peak below half the rate).
Coef DesignRow(const BandShape& shape, double rate);

// The ten rows for a rate: at 44100 Hz the stored table as it stands, at any other
// rate in range the design, with the rows of bands at or above kHighestPeakFraction of
// the rate all 0 (their output is then exactly 0). False, and rows untouched, for a
// rate out of range (or not a number).
bool CoefsForRate(double rate, Coef (&rows)[kBandCount]);

#endif
