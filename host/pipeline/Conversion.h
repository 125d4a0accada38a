// Sample conversions eqhost makes itself rather than leave to libsndfile, which scales
// float to 16 bits by 32767 but back by 1/32768 and wraps values past full scale:
// float samples are on the -1..1 scale with 16-bit sample s at s / 32768.
#ifndef EQHOST_CONVERSION_H
#define EQHOST_CONVERSION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Triangular dither of one LSB either way, from a seedable generator (xorshift64*), so
// that every run over the same file writes the same samples. The values are made a
// block at a time, many stretches of the sequence side by side (TpdfFill.cpp), and
// handed out in the sequence's order.
class Tpdf {
public:
    static constexpr uint64_t kSeed = 0x9E3779B97F4A7C15ULL;
    explicit Tpdf(uint64_t seed = kSeed);
    // u1 - u2 with u1, u2 the generator's next two uniform values in [0, 1).
    float Next() {
        if (used == kBlock)
            Refill();
        return block[used++];
    }
    // The next count values of Next, in order.
    void Fill(float* out, size_t count);

    // One step of the generator, and the uniform value in [0, 1) a state gives.
    static constexpr uint64_t Step(uint64_t x) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        return x;
    }

    static constexpr size_t kLanes = 16; // stretches of the sequence made side by side
    static constexpr size_t kSteps = 64; // the steps of each stretch in a block
    static constexpr size_t kBlock = kLanes * kSteps / 2;

    // Makes a block's values from the stretches' starting states.
    using Advancer = void (*)(const std::array<uint64_t, kLanes>& starts,
                              std::array<float, kBlock>& block);
    // Every build of it this processor runs, the one Tpdf chooses first; and a
    // generator that uses a given one (for tests: all must agree).
    static std::vector<Advancer> Advancers();
    Tpdf(uint64_t seed, Advancer advancer);

private:
    void Refill();

    Advancer advance;
    std::array<uint64_t, kLanes> starts; // the state before each stretch of the next block
    std::array<float, kBlock> block;
    size_t used = kBlock;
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
