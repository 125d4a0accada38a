#include "BandGains.h"

#include "TempDir.h"

#include <vector>

void WriteGainsFile(const std::string& folder, const BandGains& gains) {
    WriteFileBytes(folder + "/DSPPlugin_Equalizer.preferences",
                   std::vector<unsigned char>(gains.begin(), gains.end()));
}
