#include "SinkBridge.h"

#include "BufferPath.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kChannels = 2;
} // namespace

SinkBridge::SinkBridge(DSPPlugin& addOnPlugin)
    : plugin(addOnPlugin), ring(std::make_unique<int16_t[]>(kRingFrames * kChannels)) {}

size_t SinkBridge::Fill() const {
    return static_cast<size_t>(written.load(std::memory_order_acquire) -
                               read.load(std::memory_order_acquire));
}

void SinkBridge::Capture(const int16_t* samples, size_t frames) {
    quantum.store(frames, std::memory_order_relaxed);
    uint64_t at = written.load(std::memory_order_relaxed);
    size_t room = kRingFrames - Fill();
    if (frames > room) {
        missed.fetch_add(1, std::memory_order_relaxed);
        frames = room;
    }
    // Copied in, then equalized where it lies: one or two runs of the ring, in order,
    // so that the filters see one continuous stream.
    size_t start = static_cast<size_t>(at % kRingFrames);
    size_t first = std::min(frames, kRingFrames - start);
    int16_t* head = ring.get() + start * kChannels;
    std::memcpy(head, samples, first * kChannels * sizeof(int16_t));
    ProcessFrames(plugin, head, first);
    if (frames > first) {
        std::memcpy(ring.get(), samples + first * kChannels,
                    (frames - first) * kChannels * sizeof(int16_t));
        ProcessFrames(plugin, ring.get(), frames - first);
    }
    processed.fetch_add(frames, std::memory_order_relaxed);
    written.store(at + frames, std::memory_order_release);
}

void SinkBridge::Play(int16_t* samples, size_t frames) {
    uint64_t writtenNow = written.load(std::memory_order_acquire);
    bool captured = writtenNow != writtenAtLastPlay;
    writtenAtLastPlay = writtenNow;
    size_t fill = Fill();
    // One capture quantum (the cushion) more than is asked: whichever stream runs
    // first in the next cycle, the frames are there.
    size_t wanted = frames + cushion * Quantum();
    if (!primed) {
        if (fill < wanted || Quantum() == 0) {
            std::memset(samples, 0, frames * kChannels * sizeof(int16_t));
            return;
        }
        primed = true;
    }
    uint64_t at = read.load(std::memory_order_relaxed);
    // Two cycles more waiting than that (capture ran while playback did not, as when
    // the graph resumed one stream before the other): the oldest frames are skipped,
    // so that the latency stays the cushion's. While playing that is a gap, counted.
    if (fill > wanted + 2 * Quantum()) {
        if (played)
            missed.fetch_add(1, std::memory_order_relaxed);
        at += fill - wanted;
        fill = wanted;
    }
    played = true;
    size_t take = std::min(frames, fill);
    size_t start = static_cast<size_t>(at % kRingFrames);
    size_t first = std::min(take, kRingFrames - start);
    std::memcpy(samples, ring.get() + start * kChannels, first * kChannels * sizeof(int16_t));
    std::memcpy(samples + first * kChannels, ring.get(),
                (take - first) * kChannels * sizeof(int16_t));
    read.store(at + take, std::memory_order_release);
    if (take == frames)
        delay.store(fill - take, std::memory_order_relaxed);
    if (take < frames) {
        std::memset(samples + take * kChannels, 0, (frames - take) * kChannels * sizeof(int16_t));
        // Capture ran and came short: a deadline missed. Capture that has stopped
        // (nothing plays into the sink) is not one.
        // After a miss one more quantum is kept, up to kMaxCushion: a graph that runs
        // late now and then costs latency rather than gaps.
        if (captured) {
            missed.fetch_add(1, std::memory_order_relaxed);
            cushion = std::min(cushion + 1, kMaxCushion);
        }
        primed = false; // filled again before playing on
        played = false;
    }
}

void SinkBridge::Reset() {
    written.store(0);
    read.store(0);
    writtenAtLastPlay = 0;
    primed = false;
    played = false;
    cushion = 1;
    quantum.store(0);
    delay.store(0);
}
