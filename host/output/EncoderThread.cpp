/*
 * Runs the write callbacks on one worker thread, fed through a ring of slots. Post copies samples
 * into the slot after the last queued one and publishes it; Run writes the slot at head without
 * the lock, then frees it. The mutex guards head, queued, stopping and failure, and both sides
 * wait on the one condition variable. Filling a slot unlocked relies on one thread posting at a
 * time.
 */
#include "EncoderThread.h"

#include "QuietThread.h"

#include <type_traits>
#include <utility>

EncoderThread::EncoderThread(int channelCount, Int16Write int16Write, FloatWrite floatWrite)
    : channels(static_cast<size_t>(channelCount)), writeInt16(std::move(int16Write)),
      writeFloat(std::move(floatWrite)) {
    worker = StartQuietThread([this] { Run(); });
}

EncoderThread::~EncoderThread() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

EncoderThread::Slot& EncoderThread::FreeSlot(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [this] { return queued < kSlots || failure; });
    if (failure)
        std::rethrow_exception(failure);
    // With head 3 and 2 queued, the free slot is (3 + 2) % 4 = 1. When the worker finishes a slot,
    // head moves up as queued goes down, so this choice still holds while the slot is filled
    // unlocked.
    return slots[(head + queued) % kSlots];
}

void EncoderThread::Publish(std::unique_lock<std::mutex>& lock) {
    lock.lock();
    queued++;
    lock.unlock();
    changed.notify_all();
}

template <typename Sample> void EncoderThread::Queue(const Sample* samples, size_t frames) {
    std::unique_lock<std::mutex> lock(mutex);
    Slot& slot = FreeSlot(lock);
    lock.unlock();
    // The thread does not look at a slot before it is published.
    constexpr bool isFloat = std::is_same_v<Sample, float>;
    if constexpr (isFloat)
        slot.floats.assign(samples, samples + frames * channels);
    else
        slot.int16.assign(samples, samples + frames * channels);
    slot.isFloat = isFloat;
    slot.frames = frames;
    Publish(lock);
}

void EncoderThread::Post(const int16_t* samples, size_t frames) {
    Queue(samples, frames);
}

void EncoderThread::Post(const float* samples, size_t frames) {
    Queue(samples, frames);
}

void EncoderThread::Drain() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return queued == 0 || failure; });
    if (failure)
        std::rethrow_exception(failure);
}

void EncoderThread::Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return queued > 0 || stopping; });
        // Tested before the queue is served, so slots still waiting are abandoned; Drain first to
        // have them written.
        if (stopping)
            return;
        // The slot stays counted in queued while it is written, so FreeSlot cannot hand it out.
        Slot& slot = slots[head];
        lock.unlock();
        std::exception_ptr thrown;
        try {
            if (slot.isFloat)
                writeFloat(slot.floats.data(), slot.frames);
            else
                writeInt16(slot.int16.data(), slot.frames);
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        head = (head + 1) % kSlots;
        queued--;
        // A failure stays set once the worker has ended, so later calls of Post and Drain rethrow
        // it instead of waiting for a thread that is gone.
        failure = thrown;
        changed.notify_all();
        if (failure)
            return;
    }
}
