#include "Conversion.h"

#include <algorithm>
#include <cmath>

std::string ClipStages(const ClipCounts& c) {
    if (c.in == 0 && c.out == 0)
        return "";
    std::string stages;
    auto add = [&](uint64_t n, const char* where) {
        if (n)
            stages += (stages.empty() ? "" : ", ") + std::to_string(n) + " " + where;
    };
    add(c.in, "on the way in");
    add(c.equalizer, "by the equalizer");
    add(c.out, "on the way out");
    return ": " + stages;
}

uint64_t ScaleInt16(int16_t* samples, size_t count, double gain) {
    if (gain == 1.0)
        return 0;
    uint64_t clipped = 0;
    for (size_t i = 0; i < count; i++) {
        double scaled = std::nearbyint(samples[i] * gain);
        clipped += scaled > 32767.0 || scaled < -32768.0;
        samples[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
    }
    return clipped;
}

uint64_t FloatToInt16(const float* in, int16_t* out, size_t count, Tpdf& dither) {
    uint64_t clipped = 0;
    for (size_t i = 0; i < count; i++) {
        float y = std::nearbyint(in[i] * 32768.0f + dither.Next());
        if (std::isnan(y))
            y = 0.0f;
        clipped += y > 32767.0f || y < -32768.0f;
        out[i] = static_cast<int16_t>(std::clamp(y, -32768.0f, 32767.0f));
    }
    return clipped;
}

void Int16ToFloat(const int16_t* in, float* out, size_t count) {
    for (size_t i = 0; i < count; i++)
        out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
}

size_t CountClipped(const int16_t* samples, size_t count) {
    // In blocks of a fixed length, which the compiler turns into vector compares.
    constexpr size_t kBlock = 16;
    size_t clipped = 0;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        unsigned block = 0;
        for (size_t k = 0; k < kBlock; k++)
            block += (samples[i + k] >= 32767) | (samples[i + k] <= -32767);
        clipped += block;
    }
    for (; i < count; i++)
        clipped += (samples[i] >= 32767) | (samples[i] <= -32767);
    return clipped;
}
