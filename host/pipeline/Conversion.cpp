#include "Conversion.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// One stretch of FloatToInt16 with its dither values at hand: the same arithmetic as
// the last loop, four samples at a time where the processor has SSE2. Saturating before
// rounding changes nothing (the bounds are whole numbers, far outside the range, and
// rounding is monotonic); it keeps huge values from the conversion's out-of-range
// result. The conversion rounds in the current rounding mode, as nearbyint does.
uint64_t DitherStretch(const float* in, const float* noise, int16_t* out, size_t count) {
    auto one = [](float x, float d, int16_t& o) -> uint64_t {
        float y = std::nearbyint(x * 32768.0f + d);
        if (std::isnan(y))
            y = 0.0f;
        o = static_cast<int16_t>(std::clamp(y, -32768.0f, 32767.0f));
        return y > 32767.0f || y < -32768.0f;
    };
    uint64_t clipped = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(32768.0f);
    const __m128 low = _mm_set1_ps(-40000.0f);
    const __m128 high = _mm_set1_ps(40000.0f);
    const __m128i max16 = _mm_set1_epi32(32767);
    const __m128i min16 = _mm_set1_epi32(-32768);
    __m128i clips = _mm_setzero_si128();
    auto round = [&](size_t at) {
        __m128 y = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(in + at), scale), _mm_loadu_ps(noise + at));
        y = _mm_and_ps(y, _mm_cmpord_ps(y, y)); // NaN to 0
        __m128i r = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(y, low), high));
        // Each lane's mask is -1 where the sample saturates.
        clips = _mm_sub_epi32(clips,
                              _mm_or_si128(_mm_cmpgt_epi32(r, max16), _mm_cmplt_epi32(r, min16)));
        return r;
    };
    for (; i + 8 <= count; i += 8) {
        __m128i a = round(i);
        __m128i b = round(i + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
    alignas(16) std::array<uint32_t, 4> lanes{};
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), clips);
    clipped = uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
#endif
    for (; i < count; i++)
        clipped += one(in[i], noise[i], out[i]);
    return clipped;
}

} // namespace

uint64_t FloatToInt16(const float* in, int16_t* out, size_t count, Tpdf& dither) {
    constexpr size_t kStretch = 1024;
    std::array<float, kStretch> noise;
    uint64_t clipped = 0;
    while (count > 0) {
        size_t n = std::min(count, kStretch);
        dither.Fill(noise.data(), n);
        clipped += DitherStretch(in, noise.data(), out, n);
        in += n;
        out += n;
        count -= n;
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
