// Naming a band on the command line: by its label ("1k", "31") or by a frequency in
// Hz ("1000", "16000Hz", "2.5kHz"), which names the band whose centre is within a
// quarter octave of it. Bands are an octave apart, so half of the frequencies name a
// band and the other half, far from every centre, are refused rather than guessed.
#ifndef EQHOST_BAND_NAME_H
#define EQHOST_BAND_NAME_H

#include <cstddef>
#include <string>
#include <string_view>

// The band's index; throws UsageError saying why the name names no band.
size_t BandByName(std::string_view name);

#endif
