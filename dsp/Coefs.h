// Coefficients of the ten band-pass filters at 44100 Hz, band 0 (31 Hz) first.
#ifndef COEFS_H
#define COEFS_H

#include "EqualizerBands.h"

struct Coef {
    float alpha;
    float beta;
    float gamma;
};

extern const Coef coefs[kBandCount];

#endif
