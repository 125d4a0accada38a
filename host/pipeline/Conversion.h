// Sample conversions eqhost makes itself rather than leave to libsndfile, which scales
// float to 16 bits by 32767 but back by 1/32768 and wraps values past full scale:
// float samples are on the -1..1 scale with 16-bit sample s at s / 32768.
#ifndef EQHOST_CONVERSION_H
#define EQHOST_CONVERSION_H

#include <cstddef>
#include <cstdint>
#include <string>

// Triangular dither of one LSB either way, from a seedable generator (xorshift64*), so
// that every run over the same file writes the same samples.
class Tpdf {
public:
    static constexpr uint64_t kSeed = 0x9E3779B97F4A7C15ULL;
    explicit Tpdf(uint64_t seed = kSeed) : state(seed ? seed : kSeed) {}
    // u1 - u2 with u1, u2 uniform in [0, 1).
    float Next() { return Unit() - Unit(); }

private:
    float Unit() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        auto bits = static_cast<uint32_t>((state * 0x2545F4914F6CDD1DULL) >> 40);
        return static_cast<float>(bits) * (1.0f / 16777216.0f);
    }
    uint64_t state;
};

// Samples clipped at each stage of a file's way through eqhost.
struct ClipCounts {
    uint64_t in = 0;        // by the preamp or on the way to 16 bits, before the equalizer
    uint64_t equalizer = 0; // the equalizer's output at full scale (+-32767, -32768)
    uint64_t out = 0;       // on the way to the output's sample format
    uint64_t Total() const { return in + equalizer + out; }
};

// Where samples clipped, for the summary after its count: "" when only the equalizer
// clipped, else ": 3 on the way in, 12 by the equalizer".
std::string ClipStages(const ClipCounts& counts);

// 16-bit samples times gain, rounded and saturated; returns how many saturated.
uint64_t ScaleInt16(int16_t* samples, size_t count, double gain);
// Float samples to 16 bits with TPDF dither, saturated; returns how many saturated.
uint64_t FloatToInt16(const float* in, int16_t* out, size_t count, Tpdf& dither);
// 16-bit samples as float, exactly.
void Int16ToFloat(const int16_t* in, float* out, size_t count);

// How many of the samples are at full scale (32767, -32767 or -32768): the equalizer's
// output saturates at +-32767, so these are the samples that may have been clipped.
size_t CountClipped(const int16_t* samples, size_t count);

#endif
