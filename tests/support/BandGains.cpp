/*
 * Writes the gains to the settings file as raw bytes and reads them back; a gain of -1 becomes the
 * byte 255.
 */
#include "BandGains.h"

#include "TempDir.h"

#include <vector>

void WriteGainsFile(const std::string& folder, const BandGains& gains) {
    WriteFileBytes(folder + "/DSPPlugin_Equalizer.preferences",
                   std::vector<unsigned char>(gains.begin(), gains.end()));
}

std::vector<unsigned char> GainsFileBytes(const std::string& folder) {
    std::vector<unsigned char> bytes;
    ReadFileBytes(folder + "/DSPPlugin_Equalizer.preferences", bytes);
    return bytes;
}
