// Resampling on threads of its own (half of the channels each), to 44100 Hz from float
// samples and back from 16-bit ones, against one resampler for all the channels and the
// dither run on the caller's thread: the same float and 16-bit samples and the same clip
// counts, bit for bit, for buffers of random sizes (empty ones among them) posted ahead
// as the frame pipeline posts them, loud enough to clip after resampling.
#include "ResampleThread.h"
#include "Conversion.h"
#include "Resampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Case {
    int from, to;
    int channels;
    bool int16Output;
    bool floatInput; // float samples posted (the 16-bit ones as float, 1 = 32768)
};

struct Output {
    std::vector<float> floats;
    std::vector<int16_t> samples;
    uint64_t clipped = 0;
};

// Buffers of noise at full scale and below, some of them empty, the last one too.
std::vector<std::vector<int16_t>> Buffers(int channels, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> frames(0, 5000), sample(-32768, 32767);
    std::vector<std::vector<int16_t>> buffers(40);
    for (size_t b = 0; b + 1 < buffers.size(); b++) {
        int count = b % 7 == 3 ? 0 : frames(random);
        for (int i = 0; i < count * channels; i++)
            buffers[b].push_back(
                static_cast<int16_t>(b % 2 ? sample(random) / 64 : sample(random)));
    }
    return buffers;
}

Output OnOneThread(const Case& c, const std::vector<std::vector<int16_t>>& buffers) {
    Resampler resampler(c.from, c.to, c.channels);
    Tpdf dither;
    Output out;
    std::vector<float> floats;
    for (size_t b = 0; b < buffers.size(); b++) {
        floats.resize(buffers[b].size());
        Int16ToFloat(buffers[b].data(), floats.data(), floats.size());
        resampler.Process(floats.data(), floats.size() / static_cast<size_t>(c.channels),
                          out.floats);
    }
    resampler.Finish(out.floats);
    if (c.int16Output) {
        out.samples.resize(out.floats.size());
        out.clipped =
            FloatToInt16(out.floats.data(), out.samples.data(), out.floats.size(), dither);
    }
    return out;
}

Output OnItsThread(const Case& c, const std::vector<std::vector<int16_t>>& buffers) {
    ResampleThread thread(c.from, c.to, c.channels, c.int16Output);
    std::vector<float> floats;
    Output out;
    auto take = [&] {
        thread.Take();
        size_t count = thread.Frames() * static_cast<size_t>(c.channels);
        out.floats.insert(out.floats.end(), thread.FloatSamples(), thread.FloatSamples() + count);
        if (c.int16Output)
            out.samples.insert(out.samples.end(), thread.Int16Samples(),
                               thread.Int16Samples() + count);
        out.clipped += thread.Clipped();
    };
    for (size_t b = 0; b < buffers.size(); b++) {
        thread.Release();
        size_t frames = buffers[b].size() / static_cast<size_t>(c.channels);
        bool last = b + 1 == buffers.size();
        if (c.floatInput) {
            floats.resize(buffers[b].size());
            Int16ToFloat(buffers[b].data(), floats.data(), floats.size());
            thread.Post(floats.data(), frames, last);
        } else {
            thread.Post(buffers[b].data(), frames, last);
        }
        if (thread.Pending() >= 2)
            take();
    }
    while (thread.Pending() > 0) {
        thread.Release();
        take();
    }
    return out;
}

TEST(ResampleThread, GivesWhatTheResamplerGivesOnOneThread) {
    const Case cases[] = {
        {44100, 48000, 2, true, false}, {44100, 96000, 2, false, false},
        {44100, 48000, 6, true, false}, {44100, 22050, 1, true, false},
        {48000, 44100, 2, true, true},  {96000, 44100, 6, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " Hz, " +
                     std::to_string(c.channels) + " channels");
        auto buffers = Buffers(c.channels, static_cast<unsigned>(c.to + c.channels));
        Output expected = OnOneThread(c, buffers);
        Output got = OnItsThread(c, buffers);
        ASSERT_GT(expected.floats.size(), 20000u);
        EXPECT_TRUE(got.floats == expected.floats);
        EXPECT_TRUE(got.samples == expected.samples);
        EXPECT_EQ(got.clipped, expected.clipped);
        if (c.int16Output) {
            EXPECT_GT(expected.clipped, 0u);
        }
    }
}

TEST(ResampleThread, AnInputWithoutFramesMakesNone) {
    ResampleThread thread(44100, 48000, 2, true);
    EXPECT_EQ(thread.Frames(), 0u);
    EXPECT_EQ(thread.FloatSamples(), nullptr);
    thread.Post(static_cast<const int16_t*>(nullptr), 0, true);
    EXPECT_EQ(thread.Pending(), 1u);
    thread.Take();
    EXPECT_EQ(thread.Frames(), 0u);
    EXPECT_EQ(thread.Pending(), 0u);
}

} // namespace
