// Every kernel this processor can run against the plain one: the same samples and the
// same filter state, bit for bit, after every buffer of long random streams.

#include "Kernels.h"
#include "MyPlugin.h"
#include "Preferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The state and the gain factors: everything a kernel may read or must leave behind.
std::vector<float*> Members(MyPlugin& p) {
    return {p.x1Left,  p.x2Left,  p.y1Left,  p.y2Left,    p.x1Right,
            p.x2Right, p.y1Right, p.y2Right, p.gainFactor};
}

// The first member element whose bits differ, as "member[i]", or "" if none does.
std::string FirstStateDifference(MyPlugin& a, MyPlugin& b) {
    static const char* const names[] = {"x1Left",  "x2Left",  "y1Left",  "y2Left",    "x1Right",
                                        "x2Right", "y1Right", "y2Right", "gainFactor"};
    auto ma = Members(a), mb = Members(b);
    for (size_t m = 0; m < ma.size(); m++)
        for (int i = 0; i < kBandCount; i++)
            if (std::memcmp(&ma[m][i], &mb[m][i], sizeof(float)) != 0)
                return std::string(names[m]) + "[" + std::to_string(i) + "]";
    return "";
}

void CopyState(MyPlugin& from, MyPlugin& to) {
    auto src = Members(from), dst = Members(to);
    for (size_t m = 0; m < src.size(); m++)
        std::memcpy(dst[m], src[m], kBandCount * sizeof(float));
}

// Streams that are hard in different ways: full-scale and quiet noise, silence,
// constants (also the extremes), full-scale square waves and lone impulses.
std::vector<int16> Signal(std::mt19937& rng, size_t frames) {
    std::vector<int16> s(2 * frames);
    std::uniform_int_distribution<int> full(-32768, 32767), quiet(-40, 40);
    switch (rng() % 6) {
    case 0:
        for (auto& v : s)
            v = static_cast<int16>(full(rng));
        break;
    case 1:
        for (auto& v : s)
            v = static_cast<int16>(quiet(rng));
        break;
    case 2:
        break; // silence
    case 3: {
        static const int16 levels[] = {32767, -32768, -32767, 1, -1, 12345};
        int16 left = levels[rng() % 6], right = static_cast<int16>(full(rng));
        for (size_t f = 0; f < frames; f++) {
            s[2 * f] = left;
            s[2 * f + 1] = right;
        }
        break;
    }
    case 4: {
        size_t period = 1 + rng() % 200;
        for (size_t i = 0; i < s.size(); i++)
            s[i] = (i / 2 / period) % 2 ? int16(32767) : int16(-32768);
        break;
    }
    default:
        for (unsigned n = rng() % 4 + 1; n > 0 && frames; n--)
            s[rng() % s.size()] = rng() % 2 ? int16(32767) : int16(-32768);
        break;
    }
    return s;
}

// Any factor a settings file can give, -1.28 to 1.27, and now and then the extremes.
void RandomGains(std::mt19937& rng, MyPlugin& a, MyPlugin& b) {
    for (int i = 0; i < kBandCount; i++) {
        int gain = rng() % 8 == 0 ? (rng() % 2 ? 127 : -128) : int(rng() % 256) - 128;
        a.gainFactor[i] = b.gainFactor[i] = gain / 100.0f;
    }
}

class KernelAgreement : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const KernelEntry& k = kKernels[GetParam()];
        if (!k.supported())
            GTEST_SKIP() << k.name << " needs instructions this processor lacks";
        kernel = k.run;
        ASSERT_TRUE(reference.Init(44100, 2, false));
        ASSERT_TRUE(tested.Init(44100, 2, false));
    }

    // Runs one buffer through both objects and compares samples and state.
    void RunBoth(std::vector<int16> input, const std::string& where) {
        std::vector<int16> out = input;
        int32 frames = static_cast<int32>(input.size() / 2);
        PlainKernel(reference, reinterpret_cast<char*>(input.data()), frames);
        kernel(tested, reinterpret_cast<char*>(out.data()), frames);
        for (size_t i = 0; i < input.size(); i++)
            ASSERT_EQ(out[i], input[i]) << where << ", sample " << i;
        ASSERT_EQ(FirstStateDifference(reference, tested), "") << where;
    }

    PluginConstructorStruct record{0, nullptr};
    MyPlugin reference{&record};
    MyPlugin tested{&record};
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

// Process itself, with the kernel chosen at load, the gain change taken from the store
// and a partial frame at the end.
TEST(ProcessKernel, MatchesThePlainKernelThroughTheGainStore) {
    PluginConstructorStruct record{0, nullptr};
    MyPlugin p(&record), reference(&record);
    ASSERT_TRUE(p.Init(44100, 2, false));
    ASSERT_TRUE(reference.Init(44100, 2, false));
    std::mt19937 rng(5);
    for (int buffer = 0; buffer < 40; buffer++) {
        ThePrefs.SetGain(static_cast<unsigned char>(buffer % kBandCount),
                         static_cast<signed char>(buffer * 5 - 99));
        std::vector<int16> input = Signal(rng, 1 + rng() % 3000);
        std::vector<int16> out = input;
        int32 bytes = static_cast<int32>(input.size() * 2) - 1;
        EXPECT_EQ(p.Process(reinterpret_cast<char*>(out.data()), bytes), bytes);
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
