// The float-to-16-bit conversion with its dither, against the plain sample-by-sample
// form it replaced: the same samples, the same clip counts and the same generator
// state afterwards, bit for bit, over loud, clipping, quiet, silent and odd input cut
// into random calls.
#include "Conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The dither's generator one value at a time: xorshift64*, 24 bits of each state.
class PlainTpdf {
public:
    explicit PlainTpdf(uint64_t seed) : state(seed ? seed : Tpdf::kSeed) {}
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

// The conversion one sample at a time, with one value of the dither per sample.
uint64_t PlainFloatToInt16(const float* in, int16_t* out, size_t count, PlainTpdf& dither) {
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

// Call lengths from 0 to a few times the conversion's own stretches, many of them
// short, to cut a signal at random places.
std::vector<size_t> RandomSplits(size_t total, std::mt19937_64& random) {
    std::vector<size_t> lengths;
    std::uniform_int_distribution<int> kind(0, 3);
    while (total > 0) {
        size_t limit = kind(random) == 0 ? 9 : kind(random) == 1 ? 600 : 5000;
        size_t n = std::min(total, std::uniform_int_distribution<size_t>(0, limit)(random));
        lengths.push_back(n);
        total -= n;
    }
    return lengths;
}

struct Signal {
    const char* name;
    float (*sample)(std::mt19937_64& random, size_t i);
};

float Uniform(std::mt19937_64& random, float amplitude) {
    return std::uniform_real_distribution<float>(-amplitude, amplitude)(random);
}

const Signal kSignals[] = {
    {"silent", [](std::mt19937_64&, size_t) { return 0.0f; }},
    {"quiet", [](std::mt19937_64& r, size_t) { return Uniform(r, 3.0f / 32768.0f); }},
    {"moderate", [](std::mt19937_64& r, size_t) { return Uniform(r, 0.5f); }},
    {"near full scale", [](std::mt19937_64& r, size_t) { return Uniform(r, 1.0001f); }},
    {"clipping", [](std::mt19937_64& r, size_t) { return Uniform(r, 4.0f); }},
    // Halves of one LSB, where rounding goes to even, before the dither moves them.
    {"halfway",
     [](std::mt19937_64& r, size_t) {
         return static_cast<float>(std::uniform_int_distribution<int>(-65540, 65540)(r)) / 65536.0f;
     }},
    {"special values",
     [](std::mt19937_64& r, size_t i) {
         constexpr float kOdd[] = {std::numeric_limits<float>::quiet_NaN(),
                                   -std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::max(),
                                   -std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::denorm_min(),
                                   65536.0f,
                                   -65536.0f,
                                   32767.5f / 32768.0f,
                                   -32768.5f / 32768.0f,
                                   1.0f,
                                   -1.0f};
         return i % 3 == 0 ? kOdd[(i / 3) % std::size(kOdd)] : Uniform(r, 1.5f);
     }},
};

TEST(FloatToInt16, MatchesThePlainConversionOverRandomCalls) {
    std::mt19937_64 random(20261226);
    for (const Signal& signal : kSignals)
        for (uint64_t seed : {Tpdf::kSeed, uint64_t{1}, uint64_t{0xFFFFFFFFFFFFFFFF}, random()}) {
            SCOPED_TRACE(signal.name);
            SCOPED_TRACE(seed);
            const size_t total = 50000;
            std::vector<float> in(total);
            for (size_t i = 0; i < total; i++)
                in[i] = signal.sample(random, i);
            std::vector<int16_t> expected(total), got(total);
            PlainTpdf plain(seed);
            Tpdf fast(seed);
            uint64_t expectedClips = PlainFloatToInt16(in.data(), expected.data(), total, plain);
            uint64_t gotClips = 0;
            size_t at = 0;
            for (size_t n : RandomSplits(total, random)) {
                gotClips += FloatToInt16(in.data() + at, got.data() + at, n, fast);
                at += n;
            }
            EXPECT_EQ(got, expected);
            EXPECT_EQ(gotClips, expectedClips);
            // Both generators stand at the same place afterwards.
            EXPECT_EQ(fast.Next(), plain.Next());
        }
}

TEST(FloatToInt16, CountsTheSamplesItSaturates) {
    // No dither can bring these back into range, nor push the others out of it.
    std::vector<float> in = {2.0f,   -2.0f, 0.0f,   0.5f, 1e30f,
                             -1e30f, 0.25f, -0.25f, 3.0f, std::numeric_limits<float>::quiet_NaN()};
    in.resize(4000, 1.5f);
    std::vector<int16_t> out(in.size());
    Tpdf dither;
    EXPECT_EQ(FloatToInt16(in.data(), out.data(), in.size(), dither), 5 + (4000 - 10));
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[4], 32767);
    EXPECT_EQ(out[5], -32768);
    EXPECT_EQ(out[9], 0); // NaN
    EXPECT_EQ(out.back(), 32767);
}

TEST(Tpdf, GivesThePlainGeneratorsValuesInOrder) {
    // Fill and Next mixed, in calls of every length, against the generator stepped
    // one value at a time; seed 0 stands for the default seed. Every build of the
    // block maker this processor runs, the plain one among them.
    std::mt19937_64 random(7);
    std::vector<Tpdf::Advancer> builds = Tpdf::Advancers();
    ASSERT_FALSE(builds.empty());
    for (size_t b = 0; b < builds.size(); b++)
        for (uint64_t seed :
             {Tpdf::kSeed, uint64_t{0}, uint64_t{1}, uint64_t{0x8000000000000000}, random()}) {
            SCOPED_TRACE("build " + std::to_string(b) + " of " + std::to_string(builds.size()));
            SCOPED_TRACE(seed);
            PlainTpdf plain(seed);
            Tpdf fast(seed, builds[b]);
            std::vector<float> values;
            for (size_t n : RandomSplits(40000, random)) {
                values.resize(n);
                if (n % 2)
                    fast.Fill(values.data(), n);
                else
                    for (float& v : values)
                        v = fast.Next();
                for (size_t i = 0; i < n; i++)
                    ASSERT_EQ(values[i], plain.Next()) << "value " << i << " of a call of " << n;
            }
        }
}

} // namespace
