#include "ResampleThread.h"

#include "QuietThread.h"

#include <type_traits>

ResampleThread::ResampleThread(int from, int to, int channelCount, bool int16Output)
    : resampler(from, to, channelCount), int16Out(int16Output),
      channels(static_cast<size_t>(channelCount)) {
    worker = StartQuietThread([this] { Run(); });
}

ResampleThread::~ResampleThread() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

template <typename Sample>
void ResampleThread::Queue(const Sample* samples, size_t frames, bool last) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return posted - released < kSlots || failure; });
    if (failure)
        std::rethrow_exception(failure);
    lock.unlock();
    // The thread does not look at a slot before it is posted, nor the caller at one
    // between posting and taking it.
    Slot& slot = slots[posted % kSlots];
    slot.isFloat = std::is_same_v<Sample, float>;
    if constexpr (std::is_same_v<Sample, float>)
        slot.floats.assign(samples, samples + frames * channels);
    else
        slot.in.assign(samples, samples + frames * channels);
    slot.frames = frames;
    slot.last = last;
    lock.lock();
    posted++;
    lock.unlock();
    changed.notify_all();
}

void ResampleThread::Post(const int16_t* samples, size_t frames, bool last) {
    Queue(samples, frames, last);
}

void ResampleThread::Post(const float* samples, size_t frames, bool last) {
    Queue(samples, frames, last);
}

void ResampleThread::Release() {
    if (released == taken)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = taken;
    }
    current = nullptr;
    changed.notify_all();
}

void ResampleThread::Take() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return done > taken || failure; });
    if (failure)
        std::rethrow_exception(failure);
    current = &slots[taken % kSlots];
    taken++;
}

void ResampleThread::Resample(Slot& slot) {
    if (!slot.isFloat) {
        slot.floats.resize(slot.in.size());
        Int16ToFloat(slot.in.data(), slot.floats.data(), slot.in.size());
    }
    slot.out.clear();
    resampler.Process(slot.floats.data(), slot.frames, slot.out);
    if (slot.last)
        resampler.Finish(slot.out);
    slot.clipped = 0;
    if (int16Out) {
        slot.dithered.resize(slot.out.size());
        slot.clipped = FloatToInt16(slot.out.data(), slot.dithered.data(), slot.out.size(), dither);
    }
}

void ResampleThread::Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return posted > done || stopping; });
        if (stopping)
            return;
        Slot& slot = slots[done % kSlots];
        lock.unlock();
        std::exception_ptr thrown;
        try {
            Resample(slot);
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        done++;
        failure = thrown;
        changed.notify_all();
        if (failure)
            return;
    }
}
