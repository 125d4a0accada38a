// --preamp of process and play: a number of dB, or auto, which measures the add-on's
// response at the current gains and lowers the input by its peak (AutoPreampDb).
#ifndef EQHOST_PREAMP_H
#define EQHOST_PREAMP_H

#include "AddOn.h"

#include <cstdio>
#include <string>

struct PreampChoice {
    bool automatic = false;
    double db = 0; // when not automatic
};

// "auto" or -100 to 40 dB; throws UsageError for anything else.
PreampChoice ParsePreamp(const std::string& text);

// The preamp in dB: the fixed one, or measured through addOn (saying what it found
// on out unless quiet).
double ResolvePreampDb(AddOn& addOn, const PreampChoice& choice, bool quiet, FILE* out = stdout);

#endif
