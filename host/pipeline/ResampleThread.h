// Sample-rate conversion on a thread of its own, beside the equalizer: to the add-on's
// 44100 Hz before it, or back to the output's rate after it. Buffers posted here (float
// ones, or 16-bit ones converted to float) are resampled and, for 16-bit samples,
// dithered in the order posted, a few buffers behind the caller, with the same
// resampler and dither the pipeline uses on one thread, so the output is the same
// sample for sample.
#ifndef EQHOST_RESAMPLE_THREAD_H
#define EQHOST_RESAMPLE_THREAD_H

#include "Conversion.h"
#include "Resampler.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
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
        std::vector<float> out;
        std::vector<int16_t> dithered;
        uint64_t clipped = 0;
    };
    // The buffers in flight and the one taken.
    static constexpr size_t kSlots = kAhead + 1;

    // Post for either kind of sample: copies them into the next slot and posts it.
    template <typename Sample> void Queue(const Sample* samples, size_t frames, bool last);
    void Run();
    void Resample(Slot& slot);

    Resampler resampler;
    Tpdf dither;
    bool int16Out;
    size_t channels;
    std::mutex mutex;
    std::condition_variable changed;
    std::array<Slot, kSlots> slots;
    // Counts of buffers: posted, resampled by the thread, taken and released. Posted,
    // taken and released change on the caller's thread only, done on the worker's.
    size_t posted = 0, done = 0, taken = 0, released = 0;
    Slot* current = nullptr;
    bool stopping = false;
    std::exception_ptr failure;
    std::thread worker;
};

#endif
