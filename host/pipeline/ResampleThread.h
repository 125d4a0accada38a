// Sample-rate conversion on threads of its own, beside the equalizer: to the add-on's
// 44100 Hz before it, or back to the output's rate after it; two threads from two
// channels on, each with a resampler for half of the channels (libsoxr converts each
// channel alone, so that the samples are those of one resampler for all). Buffers posted here
// (float ones, or 16-bit ones converted to float) are resampled and, for 16-bit samples, dithered
// in the order posted, a few buffers behind the caller, with the same resampler and dither the
// pipeline uses on one thread, so the output is the same sample for sample.
#ifndef EQHOST_RESAMPLE_THREAD_H
#define EQHOST_RESAMPLE_THREAD_H

#include "Conversion.h"
#include "Resampler.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ResampleThread {
public:
    // The most buffers posted and not yet taken that Post takes without waiting, beside
    // the one taken last and not released. A few, so that neither thread waits for the
    // other at every buffer.
    static constexpr size_t kAhead = 7;

    // Throws HostError when libsoxr refuses the rates.
    ResampleThread(int from, int to, int channels, bool int16Output);
    // Stops the thread, leaving what was posted and not yet resampled.
    ~ResampleThread();
    ResampleThread(const ResampleThread&) = delete;
    ResampleThread& operator=(const ResampleThread&) = delete;

    // Copies frames of samples for the thread; last: the input ends with them. Waits
    // while every slot is taken.
    void Post(const int16_t* samples, size_t frames, bool last);
    void Post(const float* samples, size_t frames, bool last);
    // Buffers posted and not yet taken.
    size_t Pending() const { return posted - taken; }
    // Frees the buffer Take gave last: its samples are not looked at any more.
    void Release();
    // Waits for the output of the oldest buffer not yet taken and makes it the current
    // one; rethrows what the thread failed with.
    void Take();

    // The current buffer's output: its frames, float samples, and the 16-bit ones with
    // the count clipped on the way to them (with int16Output). No frame and null
    // samples while there is none.
    size_t Frames() const { return current ? current->out.size() / channels : 0; }
    const float* FloatSamples() const { return current ? current->out.data() : nullptr; }
    const int16_t* Int16Samples() const { return current ? current->dithered.data() : nullptr; }
    uint64_t Clipped() const { return current ? current->clipped : 0; }

private:
    struct Slot {
        std::vector<int16_t> in; // 16-bit samples posted
        bool isFloat = false;    // float ones posted, into floats
        size_t frames = 0;
        bool last = false;
        std::vector<float> floats;
        std::vector<std::vector<float>> parts; // each half's output
        size_t halvesDone = 0;
        std::vector<float> out;
        std::vector<int16_t> dithered;
        uint64_t clipped = 0;
    };
    // The buffers in flight and the one taken.
    static constexpr size_t kSlots = kAhead + 1;

    // Post for either kind of sample: copies them into the next slot and posts it.
    template <typename Sample> void Queue(const Sample* samples, size_t frames, bool last);
    // A half of the channels and its thread.
    struct Half {
        size_t first = 0, count = 0;
        std::unique_ptr<Resampler> resampler;
        std::vector<float> in;
        size_t done = 0; // buffers it resampled
        std::thread thread;
    };
    void Run(Half& half, size_t index);
    void Resample(Half& half, Slot& slot, std::vector<float>& part);
    // After both halves: interleaves their output and dithers it.
    void Join(Slot& slot);

    std::vector<Half> halves;
    Tpdf dither;
    bool int16Out;
    size_t channels;
    std::mutex mutex;
    std::condition_variable changed;
    std::array<Slot, kSlots> slots;
    // Counts of buffers: posted, resampled and joined, taken and released. Posted,
    // taken and released change on the caller's thread only, done on the halves'.
    size_t posted = 0, done = 0, taken = 0, released = 0;
    Slot* current = nullptr;
    bool stopping = false;
    std::exception_ptr failure;
};

#endif
