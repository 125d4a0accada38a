// The filter bank through MyPlugin, in-process: exact output, stream acceptance and
// the properties the output must have.

#include "MyPlugin.h"
#include "Noise.h"
#include "Preferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Takes the samples by value and filters that copy in place, so a caller can pass the same input
// to several objects. Process counts bytes, hence two per int16 sample.
std::vector<int16> Equalize(MyPlugin& p, std::vector<int16> samples) {
    p.Process(reinterpret_cast<char*>(samples.data()), static_cast<int32>(samples.size() * 2));
    return samples;
}

// Each SetGain call raises the change flag, so the flag is up afterwards even if the gains are the
// same as before. The cast needs a gain within signed char.
void SetAllGains(int gain) {
    for (int i = 0; i < kBandCount; i++)
        ThePrefs.SetGain(static_cast<unsigned char>(i), static_cast<signed char>(gain));
}

class FilterBank : public ::testing::Test {
protected:
    void SetUp() override {
        // The first plug-in object of a process loads the store from its folder; do it
        // here so that the gains a test sets before constructing one are kept.
        ThePrefs.Init(nullptr);
        SetAllGains(0);
        // Must come after SetAllGains, which has just raised the flag: a test starts with it
        // clear, so a flag seen later comes from the test's own changes.
        ThePrefs.PrefsChanged();
    }
    // The store outlives a test, and its destructor saves the gains it holds, so they go back to 0
    // here.
    void TearDown() override { SetUp(); }
    PluginConstructorStruct record{0, nullptr};
};

} // namespace

// The expected samples are interleaved, left first: three stereo frames.
struct ExactCase {
    int gain;
    std::vector<int16> expected;
};

class ExactOutput : public FilterBank, public ::testing::WithParamInterface<ExactCase> {};

// The last frame is silent, so what comes out there is the filters' memory of the first two.
TEST_P(ExactOutput, ThreeFramesMatch) {
    SetAllGains(GetParam().gain);
    MyPlugin p(&record);
    ASSERT_TRUE(p.Init(44100, 2, false));
    EXPECT_EQ(Equalize(p, {32767, -32768, 16384, -1, 0, 0}), GetParam().expected);
}

// Each band is scaled by 1 + gain/100. At 99, the first left sample would be about 29258 * 1.99 =
// 58223 and is held at 32767; the right one stops at -32767, not -32768. At -99, 29258 * 0.01 =
// 292.58 gives 292: the fraction is dropped.
INSTANTIATE_TEST_SUITE_P(Gains, ExactOutput,
                         ::testing::Values(ExactCase{0, {29258, -29259, 28440, -13812, 2861, 4044}},
                                           ExactCase{99,
                                                     {32767, -32767, 32767, -27486, 5693, 8048}},
                                           ExactCase{-99, {292, -292, 284, -138, 28, 40}}),
                         [](const auto& param) {
                             // A gtest parameter name may not hold a minus sign, so -99 becomes
                             // GainMinus99.
                             return "Gain" + std::string(param.param.gain < 0 ? "Minus" : "") +
                                    std::to_string(std::abs(param.param.gain));
                         });

TEST_F(FilterBank, InitAcceptsOnlyTheOneFormat) {
    MyPlugin p(&record);
    ASSERT_TRUE(p.Init(44100, 2, false));
    Equalize(p, Noise(100, 1));
    float before[kBandCount];
    std::memcpy(before, p.y1Left, sizeof before);
    // Gives a refused Init something to pick up by mistake: gainFactor must stay 0 until the
    // accepted Init below loads 50 as 0.5.
    SetAllGains(50);
    for (auto [rate, channels, flag] :
         {std::tuple{48000, 2, false}, {44100, 1, false}, {44100, 2, true}}) {
        EXPECT_FALSE(p.Init(rate, static_cast<int16>(channels), flag));
        EXPECT_EQ(std::memcmp(before, p.y1Left, sizeof before), 0);
        EXPECT_EQ(p.gainFactor[0], 0.0f);
    }
    ASSERT_TRUE(p.Init(44100, 2, false));
    for (float* state :
         {p.x1Left, p.x2Left, p.y1Left, p.y2Left, p.x1Right, p.x2Right, p.y1Right, p.y2Right})
        for (int i = 0; i < kBandCount; i++)
            EXPECT_EQ(state[i], 0.0f);
    EXPECT_EQ(p.gainFactor[3], 0.5f);
    // Init reads the gains directly and leaves the change flag for Process.
    EXPECT_TRUE(ThePrefs.PrefsChanged());
}

// The comparison is exact, so a factor one unit in the last place away from gain/100 fails.
TEST_F(FilterBank, GainFactorsAreTheNearestFloats) {
    MyPlugin p(&record);
    for (auto [gain, factor] :
         {std::pair{10, 0.100000001f}, {50, 0.5f}, {99, 0.99000001f}, {-99, -0.99000001f}}) {
        ThePrefs.SetGain(0, static_cast<signed char>(gain));
        ASSERT_TRUE(p.Init(44100, 2, false));
        EXPECT_EQ(p.gainFactor[0], factor);
    }
}

TEST_F(FilterBank, ShortAndNegativeCountsTouchNothingButTakeTheGainChange) {
    MyPlugin p(&record);
    ASSERT_TRUE(p.Init(44100, 2, false));
    for (int32 count : {0, 1, 2, 3, -1, -40}) {
        // A different gain for each count, so a factor left from the round before cannot pass:
        // count -40 stores -30 and expects -0.3.
        ThePrefs.SetGain(2, static_cast<signed char>(count + 10));
        char bytes[4] = {1, 2, 3, 4};
        EXPECT_EQ(p.Process(bytes, count), count);
        EXPECT_EQ(std::memcmp(bytes, "\1\2\3\4", 4), 0);
        EXPECT_FALSE(ThePrefs.PrefsChanged());
        EXPECT_EQ(p.gainFactor[2], (count + 10) / 100.0f);
    }
    for (int i = 0; i < kBandCount; i++)
        EXPECT_EQ(p.y1Left[i], 0.0f);

    // Seven bytes: one frame filtered, the partial frame's three bytes left alone.
    char seven[7] = {0x00, 0x40, 0x00, static_cast<char>(0xc0), 9, 8, 7};
    EXPECT_EQ(p.Process(seven, 7), 7);
    EXPECT_NE(std::memcmp(seven, "\x00\x40\x00\xc0", 4), 0);
    EXPECT_EQ(std::memcmp(seven + 4, "\x09\x08\x07", 3), 0);
}

// A constant input dies away because each band works on the difference between a sample and the
// one two frames earlier, which is 0 once the level holds.
TEST_F(FilterBank, SilenceStaysSilentAndConstantInputDecaysToExactZero) {
    SetAllGains(0);
    MyPlugin p(&record);
    ASSERT_TRUE(p.Init(44100, 2, false));
    EXPECT_EQ(Equalize(p, std::vector<int16>(2000, 0)), std::vector<int16>(2000, 0));

    std::mt19937 rng(7);
    for (int round = 0; round < 6; round++) {
        for (int i = 0; i < kBandCount; i++)
            ThePrefs.SetGain(static_cast<unsigned char>(i),
                             static_cast<signed char>(int(rng() % 199) - 99));
        int16 level = static_cast<int16>(int(rng() % 65536) - 32768);
        ASSERT_TRUE(p.Init(44100, 2, false));
        auto out = Equalize(p, std::vector<int16>(2 * 12000, level));
        // Two samples a frame: the first 7000 frames, about 0.16 s, are left for the filters to
        // settle.
        for (size_t i = 2 * 7000; i < out.size(); i++)
            ASSERT_EQ(out[i], 0) << "level " << level << " sample " << i;
    }
}

TEST_F(FilterBank, SplittingABufferChangesNothing) {
    auto input = Noise(5000, 3);
    SetAllGains(37);
    MyPlugin whole(&record), split(&record);
    ASSERT_TRUE(whole.Init(44100, 2, false));
    ASSERT_TRUE(split.Init(44100, 2, false));
    auto expected = Equalize(whole, input);

    std::vector<int16> pieces = input;
    char* bytes = reinterpret_cast<char*>(pieces.data());
    size_t offset = 0;
    std::mt19937 rng(11);
    while (offset < pieces.size() * 2) {
        // Whole frames only, 0 to 699 at a time, since Process leaves a partial frame unfiltered.
        size_t len = std::min<size_t>(4 * (rng() % 700), pieces.size() * 2 - offset);
        split.Process(bytes + offset, static_cast<int32>(len));
        offset += len;
    }
    EXPECT_EQ(pieces, expected);
}

TEST_F(FilterBank, ChannelsAreIndependent) {
    auto a = Noise(3000, 5), b = a;
    for (size_t i = 0; i < b.size(); i += 2)
        b[i] = static_cast<int16>(b[i] / 3 + 17); // new left samples, same right ones
    MyPlugin pa(&record), pb(&record);
    ASSERT_TRUE(pa.Init(44100, 2, false));
    ASSERT_TRUE(pb.Init(44100, 2, false));
    auto oa = Equalize(pa, a), ob = Equalize(pb, b);
    for (size_t i = 1; i < oa.size(); i += 2)
        ASSERT_EQ(oa[i], ob[i]);
    // Without a difference on the left, the equal right samples would prove nothing.
    EXPECT_NE(oa, ob);
}

TEST_F(FilterBank, AGainChangeReachesTheNextBufferOnly) {
    auto first = Noise(1000, 8), second = Noise(1000, 9);
    MyPlugin p(&record), reference(&record);
    ASSERT_TRUE(p.Init(44100, 2, false));
    ASSERT_TRUE(reference.Init(44100, 2, false));

    auto out1 = Equalize(p, first);
    EXPECT_EQ(out1, Equalize(reference, first));
    ThePrefs.SetGain(5, 40);
    auto out2 = Equalize(p, second);
    EXPECT_EQ(p.gainFactor[5], 0.4f);

    // The reference object takes the same factor from the start of its second buffer,
    // its filter state carried on (the flag is already clear, so its Process keeps it).
    reference.gainFactor[5] = 0.4f;
    EXPECT_EQ(Equalize(reference, second), out2);
    EXPECT_NE(out2, Equalize(p, second)); // and the gain did change the sound
}

// -100 is below the slider's range, but SetGain takes it; 1 + gain/100 is then exactly 0.
TEST_F(FilterBank, GainMinus100RemovesItsBand) {
    // With every band at -100 nothing is left of the input.
    SetAllGains(-100);
    MyPlugin p(&record);
    ASSERT_TRUE(p.Init(44100, 2, false));
    EXPECT_EQ(p.gainFactor[0], -1.0f);
    auto out = Equalize(p, Noise(500, 4));
    EXPECT_EQ(out, std::vector<int16>(1000, 0));
}

TEST_F(FilterBank, ProcessBeforeInitStartsFromSilenceUnscaled) {
    // The 60s are in the store only while the objects are constructed. They are back to 0 before
    // any Process, so they could reach the output only if the constructor had loaded them.
    SetAllGains(60);
    MyPlugin fresh(&record), initialised(&record);
    SetAllGains(0);
    ThePrefs.PrefsChanged();
    ASSERT_TRUE(initialised.Init(44100, 2, false));
    auto input = Noise(400, 12);
    EXPECT_EQ(Equalize(fresh, input), Equalize(initialised, input));
}
