// Every kernel this processor can run against the plain one: the same samples and the
// same filter state, bit for bit, after every buffer of long random streams.

#include "KernelStreams.h"
#include "Kernels.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

class KernelAgreement : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const KernelEntry& k = kKernels[GetParam()];
        if (!k.supported())
            GTEST_SKIP() << k.name << " needs instructions this processor lacks";
        kernel = k.run;
    }

    // Runs one buffer through both objects and compares samples and state.
    void RunBoth(std::vector<int16_t> input, const std::string& where) {
        std::vector<int16_t> out = input;
        int32_t frames = static_cast<int32_t>(input.size() / 2);
        PlainKernel(reference, reinterpret_cast<char*>(input.data()), frames);
        kernel(tested, reinterpret_cast<char*>(out.data()), frames);
        for (std::size_t i = 0; i < input.size(); i++)
            ASSERT_EQ(out[i], input[i]) << where << ", sample " << i;
        ASSERT_EQ(FirstStateDifference(reference, tested), "") << where;
    }

    // As after an accepted Init with every gain 0: silence in the filters.
    FilterBankState reference{};
    FilterBankState tested{};
    KernelFunc kernel = nullptr;
};

std::string KernelName(const ::testing::TestParamInfo<int>& info) {
    return kKernels[info.param].name;
}

} // namespace

TEST_P(KernelAgreement, LongRandomStreamsInRandomBuffersWithGainChanges) {
    std::mt19937 rng(20261222);
    size_t total = 0;
    for (int buffer = 0; total < 1500000; buffer++) {
        if (rng() % 3 == 0)
            RandomGains(rng, reference, tested);
        // Mostly short buffers, down to none and one frame, now and then a long one.
        size_t frames = rng() % 10 == 0 ? rng() % 40000 : rng() % 9 == 0 ? rng() % 3 : rng() % 700;
        total += frames;
        RunBoth(Signal(rng, frames), "buffer " + std::to_string(buffer));
        if (HasFatalFailure())
            return;
    }
}

// Any state, not only one reached from silence: each band's x1 and x2 differ, as
// after an outside write, so the first two frames of a buffer take them per lane.
TEST_P(KernelAgreement, ArbitraryStateAndVeryShortBuffers) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> value(-1.5f, 1.5f);
    for (int round = 0; round < 300; round++) {
        for (float* member : Members(reference))
            for (int i = 0; i < kBandCount; i++)
                member[i] = value(rng);
        CopyState(reference, tested);
        for (size_t frames : {size_t(1), size_t(2), size_t(3), size_t(rng() % 64)}) {
            RunBoth(Signal(rng, frames),
                    "round " + std::to_string(round) + ", " + std::to_string(frames) + " frames");
            if (HasFatalFailure())
                return;
        }
    }
}

// Every kernel but the plain one; on a build with none, nothing to compare.
INSTANTIATE_TEST_SUITE_P(Kernels, KernelAgreement, ::testing::Range(1, kKernelCount), KernelName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelAgreement);
