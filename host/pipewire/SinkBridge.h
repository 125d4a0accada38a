// The audio between the sink's two PipeWire streams: what applications play arrives in
// the capture stream's callback, runs through the add-on's Process there, and waits in
// a ring until the playback stream's callback takes it to the target sink. Both
// callbacks run on PipeWire's data thread, one at a time but in no fixed order within
// a cycle; the ring is filled to one capture quantum before playback starts, so that
// either order finds the frames it needs (and to one more after each miss, up to four). Nothing
// here allocates, locks or makes a system call once constructed.
#ifndef EQHOST_PIPEWIRE_SINK_BRIDGE_H
#define EQHOST_PIPEWIRE_SINK_BRIDGE_H

#include "DSPPlugin.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class SinkBridge {
public:
    // Frames of 16-bit stereo the ring holds: far more than two quanta of the largest
    // graph quantum PipeWire offers (8192 frames).
    static constexpr size_t kRingFrames = 32768;

    explicit SinkBridge(DSPPlugin& plugin);

    // Data thread: frames the capture stream received, equalized into the ring. What
    // does not fit is dropped and counted as a missed deadline.
    void Capture(const int16_t* samples, size_t frames);
    // Data thread: fills frames for the playback stream; silence until the ring holds
    // the cushion of capture quanta more than is asked, and where it runs dry (a
    // missed deadline).
    void Play(int16_t* samples, size_t frames);
    // While neither callback runs (the streams are gone): empties the ring, to be
    // filled again before playback starts, as after the daemon came back.
    void Reset();

    // Any thread.
    uint64_t Missed() const { return missed.load(std::memory_order_relaxed); }
    // Frames left waiting in the ring when playback last took its share: the delay
    // the node adds on top of the graph's own.
    size_t Delay() const { return delay.load(std::memory_order_relaxed); }
    // Frames captured in the last cycle, at the add-on's rate.
    size_t Quantum() const { return quantum.load(std::memory_order_relaxed); }
    // Frames equalized so far.
    uint64_t Processed() const { return processed.load(std::memory_order_relaxed); }

private:
    size_t Fill() const;

    DSPPlugin& plugin;
    std::unique_ptr<int16_t[]> ring;  // kRingFrames stereo frames
    std::atomic<uint64_t> written{0}; // frames ever written (capture side)
    std::atomic<uint64_t> read{0};    // frames ever read (playback side)
    bool primed = false;              // playback side: the ring was filled once
    bool played = false;              // playback side: frames were taken since priming
    uint64_t writtenAtLastPlay = 0;   // playback side: whether capture ran since
    size_t cushion = 1;               // playback side: capture quanta kept in the ring
    static constexpr size_t kMaxCushion = 4;
    std::atomic<uint64_t> missed{0};
    std::atomic<size_t> delay{0};
    std::atomic<size_t> quantum{0};
    std::atomic<uint64_t> processed{0};
};

#endif
