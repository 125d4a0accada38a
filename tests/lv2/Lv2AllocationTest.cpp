// run() allocates nothing, whatever it meets: every allocation of the process is
// counted while it runs (AllocationCounter).

#include "AllocationCounter.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

void RunWithoutAllocating(const Lv2World& world, double rate) {
    Lv2Instance eq(world, rate);
    ASSERT_TRUE(eq.ok()) << rate;
    Stereo in = StereoNoise(60000, 0.5f, 1);
    in.left[100] = std::numeric_limits<float>::quiet_NaN();
    in.right[200] = std::numeric_limits<float>::infinity();
    Stereo out(in.frames());
    const auto symbols = GainSymbols();

    AllocationWindow window;
    std::size_t offset = 0;
    int round = 0;
    for (uint32_t block : {1u, 7u, 64u, 4096u, 5000u, 3u}) {
        // A ramp, a bypass fade each way and controls out of range along the way.
        eq.Set(symbols[static_cast<std::size_t>(round % 10)], round % 2 ? 99.0f : -1e9f);
        eq.Set("enabled", round % 3 == 2 ? 0.0f : 1.0f);
        eq.Set("gain_1k", round % 2 ? std::numeric_limits<float>::quiet_NaN() : 20.0f);
        eq.Set("level", round % 2 ? -10.0f : 3.0f);
        eq.Process(in, out, offset, 9000, block);
        offset += 9000;
        round++;
    }
    eq.Process(in, out, offset, 2, 1);
    EXPECT_EQ(window.Count(), 0) << rate;
}

} // namespace

TEST(Lv2Allocation, NoneInRun) {
    ASSERT_TRUE(AllocationCounterHooked()) << "the sanitizer did not take the malloc hooks";
    Lv2World world;
    // The stored rows, the warped bands without and with delay lines, and the fitted ones.
    for (double rate : {44100.0, 48000.0, 96000.0, 768000.0, 8000.0, 32000.0})
        RunWithoutAllocating(world, rate);
}
