// The ten gains as the settings file holds them, one signed byte a band.
#ifndef TEST_BAND_GAINS_H
#define TEST_BAND_GAINS_H

#include "EqualizerBands.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using BandGains = std::array<int8_t, kBandCount>;

// Writes the gains as the settings file in folder.
void WriteGainsFile(const std::string& folder, const BandGains& gains);
// The bytes of the settings file in folder (empty when missing).
std::vector<unsigned char> GainsFileBytes(const std::string& folder);

#endif
