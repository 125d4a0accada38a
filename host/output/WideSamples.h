// Float samples as a file of integers wider than 16 bits holds them.
#ifndef EQHOST_WIDE_SAMPLES_H
#define EQHOST_WIDE_SAMPLES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Rounds count samples at the file's own resolution (scale, its full scale: 2^23 or
// 2^31) into out, left-justified in 32 bits by shift; those past full scale are
// clipped and counted in clipped. The noise floor is far below that of the 16-bit
// samples the equalizer made.
inline void ToWideSamples(const float* samples, size_t count, double scale, int shift,
                          std::vector<int>& out, uint64_t& clipped) {
    out.resize(count);
    for (size_t i = 0; i < count; i++) {
        double y = std::nearbyint(static_cast<double>(samples[i]) * scale);
        if (y >= scale || y < -scale) {
            clipped++;
            y = std::clamp(y, -scale, scale - 1);
        }
        out[i] = static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(y)) << shift);
    }
}

#endif
