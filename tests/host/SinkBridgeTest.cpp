// The sink's frames between its two PipeWire callbacks (SinkBridge), driven here as
// the data thread drives them, in either order within a cycle and at the frame counts
// PipeWire's adapters hand over: what comes out is the add-on's output of what went
// in, one stream with no frame lost, doubled or reordered; a callback that comes
// short is counted as a missed deadline, capture that stops is not; and nothing in
// either callback allocates.

#include "SinkBridge.h"
#include "AddOnImage.h"
#include "AllocationCounter.h"
#include "BufferPath.h"
#include "GainsFile.h"
#include "Noise.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Stereo 16-bit noise, interleaved.
std::vector<int16_t> Input(size_t frames) {
    std::vector<int16_t> samples(frames * 2);
    uint32_t state = 12345;
    for (int16_t& s : samples) {
        state = state * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int32_t>(state >> 16) / 4 - 8192);
    }
    return samples;
}

struct Fixture {
    TempDir folder;
    AddOnImage image;
    DSPPlugin* sinkPlugin = nullptr;
    DSPPlugin* referencePlugin = nullptr;

    Fixture() {
        Gains gains{};
        gains[1] = -40;
        gains[5] = 60;
        gains[8] = 30;
        WriteGains(folder.Path(), gains);
        sinkPlugin = image.NewPlugin(folder.Path().c_str());
        referencePlugin = image.NewPlugin(folder.Path().c_str());
        sinkPlugin->Init(44100, 2, false);
        referencePlugin->Init(44100, 2, false);
    }
    ~Fixture() {
        delete sinkPlugin;
        delete referencePlugin;
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
};

enum class Order { CaptureFirst, PlaybackFirst, Alternating };

struct Case {
    const char* name;
    Order order;
    std::vector<size_t> captured; // frames per cycle, repeated
    std::vector<size_t> played;   // the same count of cycles
};

// Runs cycles of the bridge; returns what playback took, from its first sound on.
std::vector<int16_t> RunCycles(SinkBridge& bridge, const Case& c, const std::vector<int16_t>& in,
                               size_t cycles, long* allocations, size_t* delay) {
    std::vector<int16_t> out;
    out.reserve(in.size() + 65536);
    std::vector<int16_t> block(SinkBridge::kRingFrames * 2);
    size_t at = 0;
    AllocationWindow window;
    for (size_t i = 0; i < cycles; i++) {
        size_t capture = c.captured[i % c.captured.size()];
        size_t play = c.played[i % c.played.size()];
        bool captureFirst =
            c.order == Order::CaptureFirst || (c.order == Order::Alternating && (i / 7) % 2 == 0);
        auto doCapture = [&] {
            if (at + capture * 2 > in.size())
                capture = 0;
            bridge.Capture(in.data() + at, capture);
            at += capture * 2;
        };
        if (captureFirst)
            doCapture();
        bridge.Play(block.data(), play);
        if (!captureFirst)
            doCapture();
        out.insert(out.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(play * 2));
        if (i == cycles / 2)
            *delay = bridge.Delay();
    }
    *allocations = window.Count();
    return out;
}

} // namespace

TEST(SinkBridge, PlaysTheAddOnsOutputOfOneContinuousStreamWithoutAllocating) {
    ASSERT_TRUE(AllocationCounterHooked()) << "the sanitizer did not take the malloc hooks";
    // 48000 Hz graphs hand the add-on 941 or 942 frames of a 1024-frame quantum, and
    // playback asks for what its resampler needs next; at 44100 Hz both are the quantum.
    const Case cases[] = {
        {"44100 Hz, 1024-frame quanta", Order::CaptureFirst, {1024}, {1024}},
        {"44100 Hz, playback first", Order::PlaybackFirst, {1024}, {1024}},
        {"44100 Hz, the order changing", Order::Alternating, {1024}, {1024}},
        {"64-frame quanta", Order::Alternating, {64}, {64}},
        {"48000 Hz graph", Order::Alternating, {941, 941, 941, 942}, {942, 941, 941, 941}},
        {"8192-frame quanta, the ring wrapping", Order::CaptureFirst, {8192}, {8192}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const size_t frames = 200000;
        std::vector<int16_t> in = Input(frames);
        std::vector<int16_t> reference = in;
        ProcessFrames(*f.referencePlugin, reference.data(), frames);
        SinkBridge bridge(*f.sinkPlugin);
        long allocations = -1;
        size_t delay = 0;
        size_t cycles = frames / c.captured[0];
        std::vector<int16_t> out = RunCycles(bridge, c, in, cycles, &allocations, &delay);
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(bridge.Missed(), 0u);
        size_t start = 0;
        while (start < out.size() / 2 && out[start * 2] == 0 && out[start * 2 + 1] == 0)
            start++;
        // Playback starts once a quantum waits beyond what it asks: at most two quanta
        // and a bit late, and what follows is the reference, frame for frame.
        ASSERT_LE(start, 3 * c.captured[0] + 2);
        size_t compared = out.size() / 2 - start;
        ASSERT_GT(compared, frames - 4 * c.captured[0]);
        compared = std::min(compared, frames);
        for (size_t i = 0; i < compared * 2; i++)
            ASSERT_EQ(out[start * 2 + i], reference[i]) << "at frame " << i / 2;
        // Halfway: what waits in the ring after playback took its share, at most the
        // quantum kept for either order and one more.
        EXPECT_LE(delay, 2 * c.captured[0] + 2);
    }
}

TEST(SinkBridge, CountsACaptureThatComesShortButNotOneThatStopped) {
    Fixture f;
    SinkBridge bridge(*f.sinkPlugin);
    std::vector<int16_t> in = Input(4096);
    std::vector<int16_t> out(8192 * 2);
    for (int i = 0; i < 4; i++) { // primed and playing
        bridge.Capture(in.data(), 1024);
        bridge.Play(out.data(), 1024);
    }
    ASSERT_EQ(bridge.Missed(), 0u);
    // Nothing plays into the sink: capture has stopped, playback runs on in silence.
    for (int i = 0; i < 4; i++)
        bridge.Play(out.data(), 1024);
    EXPECT_EQ(bridge.Missed(), 0u);
    EXPECT_EQ(out[0], 0);
    // Playing again, then a cycle whose capture comes a quantum short of playback's.
    for (int i = 0; i < 4; i++) {
        bridge.Capture(in.data(), 1024);
        bridge.Play(out.data(), 1024);
    }
    bridge.Capture(in.data(), 64);
    bridge.Play(out.data(), 2048);
    EXPECT_EQ(bridge.Missed(), 1u);
    // More than the ring holds: the rest is dropped, and counted.
    std::vector<int16_t> flood(SinkBridge::kRingFrames * 2 + 2048, 1);
    bridge.Capture(flood.data(), SinkBridge::kRingFrames + 1024);
    EXPECT_EQ(bridge.Missed(), 2u);
    // After a reset (the daemon came back) it fills again before it plays.
    bridge.Reset();
    bridge.Capture(in.data(), 1024);
    bridge.Play(out.data(), 1024);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(bridge.Missed(), 2u);
}

TEST(SinkBridge, KeepsItsLatencyWhenCaptureRanAheadOfPlayback) {
    Fixture f;
    SinkBridge bridge(*f.sinkPlugin);
    std::vector<int16_t> in = Input(20 * 1024);
    std::vector<int16_t> out(1024 * 2);
    // The graph resumed the capture stream ten cycles before the playback stream.
    for (int i = 0; i < 10; i++)
        bridge.Capture(in.data() + i * 1024 * 2, 1024);
    for (int i = 10; i < 20; i++) {
        bridge.Capture(in.data() + i * 1024 * 2, 1024);
        bridge.Play(out.data(), 1024);
        EXPECT_LE(bridge.Delay(), 1024u) << "cycle " << i;
    }
    EXPECT_EQ(bridge.Missed(), 0u);
}
