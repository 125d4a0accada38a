// What the filter bank works on: the filter state of both channels and the gain factor
// of each band, ten 32-bit floats per array, indexed by band. The plug-in object holds
// these nine arrays as its own, in this order; any other front end may hold one too.
#ifndef FILTER_BANK_STATE_H
#define FILTER_BANK_STATE_H

#include "EqualizerBands.h"

struct FilterBankState {
    float x1Left[kBandCount];  // the scaled left sample of the previous frame
    float x2Left[kBandCount];  // the scaled left sample of the frame before that
    float y1Left[kBandCount];  // band i's left output of the previous frame, plus 1e-20
    float y2Left[kBandCount];  // what y1Left[i] held one frame earlier
    float x1Right[kBandCount]; // the same four for the right channel
    float x2Right[kBandCount];
    float y1Right[kBandCount];
    float y2Right[kBandCount];
    float gainFactor[kBandCount]; // band gain / 100: the band's output is scaled by 1 plus it
};

#endif
