// Process itself against the plain kernel: the kernel chosen at load, the gain change
// taken from the store, a partial frame at the end.

#include "KernelStreams.h"
#include "Kernels.h"
#include "MyPlugin.h"
#include "Preferences.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(ProcessKernel, MatchesThePlainKernelThroughTheGainStore) {
    PluginConstructorStruct record{0, nullptr};
    MyPlugin p(&record), reference(&record);
    ASSERT_TRUE(p.Init(44100, 2, false));
    ASSERT_TRUE(reference.Init(44100, 2, false));
    std::mt19937 rng(5);
    for (int buffer = 0; buffer < 40; buffer++) {
        // Gains climb from -99 at buffer 0 to 96 at buffer 39, within signed char.
        ThePrefs.SetGain(static_cast<unsigned char>(buffer % kBandCount),
                         static_cast<signed char>(buffer * 5 - 99));
        std::vector<int16_t> input = Signal(rng, 1 + rng() % 3000);
        std::vector<int16_t> out = input;
        // One byte short, so the last frame is incomplete: a single frame gives 3 bytes and 3 / 4
        // = 0 frames for the plain kernel. The whole vectors are compared below, so Process must
        // leave that frame untouched yet return the full byte count.
        int32 bytes = static_cast<int32>(input.size() * 2) - 1;
        EXPECT_EQ(p.Process(reinterpret_cast<char*>(out.data()), bytes), bytes);
        // Copied after Process, since p takes the change up during that call; the outputs then
        // agree only if p filtered with the factors it now holds.
        for (int i = 0; i < kBandCount; i++)
            reference.gainFactor[i] = p.gainFactor[i];
        PlainKernel(reference, reinterpret_cast<char*>(input.data()), bytes / 4);
        ASSERT_EQ(out, input) << "buffer " << buffer << " with " << BestKernel().name;
        ASSERT_EQ(FirstStateDifference(reference, p), "");
    }
    for (int i = 0; i < kBandCount; i++)
        ThePrefs.SetGain(static_cast<unsigned char>(i), 0);
    ThePrefs.PrefsChanged();
}
