// Tpdf's values, many at a time. Each step of xorshift64 depends on the one before, so
// one stretch of the sequence runs at the latency of its shifts. A block of the
// sequence is therefore cut into Tpdf::kLanes stretches that advance side by side in
// the lanes of a vector, independent of each other. The generator is linear over
// GF(2), so moving every stretch on by a whole block is a fixed 64 x 64 bit matrix,
// applied here by eight table lookups (one per byte of the state). Every value is the
// one the plain generator gives in its place: the states are the same states, and the
// float arithmetic after them is exact.
#include "Conversion.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kLanes = Tpdf::kLanes;
constexpr size_t kSteps = Tpdf::kSteps;
constexpr uint64_t kMultiplier = 0x2545F4914F6CDD1DULL;

using JumpTable = std::array<std::array<uint64_t, 256>, 8>;

// The tables of the jump over a block: entry [b][v] is the jump of the state whose
// byte b is v and whose other bytes are 0, so that a jump is the exclusive or of
// eight entries.
constexpr JumpTable MakeJumpTable() {
    std::array<uint64_t, 64> column{};
    for (size_t bit = 0; bit < 64; bit++) {
        uint64_t x = uint64_t{1} << bit;
        for (size_t i = 0; i < kLanes * kSteps; i++)
            x = Tpdf::Step(x);
        column[bit] = x;
    }
    JumpTable table{};
    for (size_t b = 0; b < 8; b++)
        for (size_t v = 0; v < 256; v++) {
            uint64_t x = 0;
            for (size_t k = 0; k < 8; k++)
                if ((v >> k) & 1)
                    x ^= column[8 * b + k];
            table[b][v] = x;
        }
    return table;
}

constexpr JumpTable kJump = MakeJumpTable();

constexpr uint64_t JumpBlock(uint64_t x) {
    uint64_t y = 0;
    for (size_t b = 0; b < 8; b++)
        y ^= kJump[b][(x >> (8 * b)) & 0xFF];
    return y;
}

// The jump is the steps themselves, checked on a few states.
constexpr bool JumpAgrees(uint64_t x) {
    uint64_t stepped = x;
    for (size_t i = 0; i < kLanes * kSteps; i++)
        stepped = Tpdf::Step(stepped);
    return JumpBlock(x) == stepped;
}
static_assert(JumpAgrees(Tpdf::kSeed) && JumpAgrees(1) && JumpAgrees(~uint64_t{0}));

// The lanes as one vector of the compiler's (split into what the processor has).
using Lanes = uint64_t __attribute__((vector_size(8 * kLanes)));
using LaneBits = int32_t __attribute__((vector_size(4 * kLanes)));
using LaneFloats = float __attribute__((vector_size(4 * kLanes)));

// Advances each lane kSteps steps, two a value, into the block: lane j's value m, the
// difference of the uniforms in [0, 1) at its steps 2m + 1 and 2m + 2, is the block's
// value j * kSteps / 2 + m. A uniform is 24 bits of the state times the multiplier,
// which convert to float exactly; the scale is a power of two, and the difference of
// two such uniforms is exact.
[[gnu::always_inline]] inline void AdvanceLanes(const std::array<uint64_t, kLanes>& lane,
                                                std::array<float, Tpdf::kBlock>& block) {
    Lanes x;
    std::memcpy(&x, lane.data(), sizeof x);
    for (size_t m = 0; m < kSteps / 2; m++) {
        LaneFloats u[2];
        for (LaneFloats& unit : u) {
            x ^= x >> 12;
            x ^= x << 25;
            x ^= x >> 27;
            Lanes bits = (x * kMultiplier) >> 40;
            unit = __builtin_convertvector(__builtin_convertvector(bits, LaneBits), LaneFloats) *
                   (1.0f / 16777216.0f);
        }
        LaneFloats d = u[0] - u[1];
        for (size_t j = 0; j < kLanes; j++)
            block[j * kSteps / 2 + m] = d[j];
    }
}

// The same built for the processor's vector units: a 64-bit multiply of many lanes at
// once needs AVX-512DQ. Chosen when a generator is made (not by the loader, which
// would run the choice before a sanitizer's runtime is up).
void AdvancePlain(const std::array<uint64_t, kLanes>& lane,
                  std::array<float, Tpdf::kBlock>& block) {
    AdvanceLanes(lane, block);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void AdvanceAvx2(const std::array<uint64_t, kLanes>& lane,
                                         std::array<float, Tpdf::kBlock>& block) {
    AdvanceLanes(lane, block);
}

[[gnu::target("avx512f,avx512dq,avx512vl,avx512bw")]] void
AdvanceAvx512(const std::array<uint64_t, kLanes>& lane, std::array<float, Tpdf::kBlock>& block) {
    AdvanceLanes(lane, block);
}
#endif

} // namespace

std::vector<Tpdf::Advancer> Tpdf::Advancers() {
    std::vector<Advancer> builds;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
        builds.push_back(AdvanceAvx512);
    if (__builtin_cpu_supports("avx2"))
        builds.push_back(AdvanceAvx2);
#endif
    builds.push_back(AdvancePlain);
    return builds;
}

Tpdf::Tpdf(uint64_t seed) : Tpdf(seed, Advancers().front()) {}

Tpdf::Tpdf(uint64_t seed, Advancer advancer) : advance(advancer) {
    uint64_t x = seed ? seed : kSeed;
    for (size_t j = 0; j < kLanes; j++) {
        starts[j] = x;
        for (size_t i = 0; i < kSteps; i++)
            x = Step(x);
    }
}

void Tpdf::Refill() {
    advance(starts, block);
    for (uint64_t& start : starts)
        start = JumpBlock(start);
    used = 0;
}

void Tpdf::Fill(float* out, size_t count) {
    while (count > 0) {
        if (used == kBlock)
            Refill();
        size_t n = std::min(count, kBlock - used);
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(used), n, out);
        used += n;
        out += n;
        count -= n;
    }
}
