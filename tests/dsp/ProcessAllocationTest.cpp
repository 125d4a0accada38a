// Process and every kernel allocate nothing: every allocation is counted while a
// window is open (AllocationCounter).

#include "AllocationCounter.h"
#include "Kernels.h"
#include "MyPlugin.h"
#include "Preferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

TEST(ProcessAllocation, TheCounterSeesAllocations) {
    ASSERT_TRUE(AllocationCounterHooked()) << "the sanitizer did not take the malloc hooks";
    AllocationWindow window;
    // The volatile pointer keeps the compiler from dropping the unused malloc and free as a pair.
    void* volatile raw = std::malloc(24);
    std::free(raw);
    auto* boxed = new std::vector<int>(100);
    delete boxed;
    // At least three: the malloc, the vector object and the storage of its 100 elements.
    EXPECT_GE(window.Count(), 3);
}

TEST(ProcessAllocation, NoneDuringProcessOrAnyKernel) {
    PluginConstructorStruct record{0, nullptr};
    MyPlugin p(&record);
    ASSERT_TRUE(p.Init(44100, 2, false));
    std::mt19937 rng(3);
    std::vector<int16> samples(2 * 70000);
    for (auto& s : samples)
        s = static_cast<int16>(rng());
    char* bytes = reinterpret_cast<char*>(samples.data());

    {
        // Opened only after Init and the sample vector have done their own allocating, which would
        // otherwise be counted.
        AllocationWindow window;
        // Sizes in bytes, four to a frame: nothing, less than a frame, one frame, one frame and
        // three bytes, up to the whole buffer of 70000 frames.
        for (int32 count : {0, 3, 4, 7, 1024, 4 * 65536 + 2, 4 * 70000}) {
            ThePrefs.SetGain(static_cast<unsigned char>(count % kBandCount), 30); // reload path too
            p.Process(bytes, count);
        }
        EXPECT_EQ(window.Count(), 0) << "Process with " << BestKernel().name;
    }
    for (int k = 0; k < kKernelCount; k++) {
        if (!kKernels[k].supported())
            continue;
        AllocationWindow window;
        for (int32 frames : {1, 2, 256, 70000})
            kKernels[k].run(p, bytes, frames);
        EXPECT_EQ(window.Count(), 0) << kKernels[k].name;
    }
    std::vector<float> left(70000, 0.25f), right(70000, -0.5f);
    // Outputs are the inputs, so each run filters what the one before it left.
    const FloatBuffers io{left.data(), right.data(), left.data(), right.data()};
    GainRamp ramp{};
    for (int k = 0; k < kKernelCount; k++) {
        if (!kKernels[k].supported())
            continue;
        FilterBankState bank{};
        // A new window for each kernel, opened after its bank is set up, so a failure names the
        // kernel that allocated.
        AllocationWindow window;
        for (int32 frames : {1, 2, 256, 70000})
            kKernels[k].runFloat(bank, coefs, io, frames, nullptr);
        // The zeroed ramp stands at its first frame, so this single call covers its full length,
        // the branch that the null pointer above leaves out.
        kKernels[k].runFloat(bank, coefs, io, kGainRampFrames, &ramp);
        EXPECT_EQ(window.Count(), 0) << kKernels[k].name << " over floats";
    }
    // The store is shared by the tests of this process, so gains left at 30 would carry over into
    // later ones.
    for (int i = 0; i < kBandCount; i++)
        ThePrefs.SetGain(static_cast<unsigned char>(i), 0);
    ThePrefs.PrefsChanged();
}
