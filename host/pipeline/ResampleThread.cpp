/*
 * Runs buffers through a ring of kSlots slots, found by a growing count modulo kSlots. Queue fills
 * a slot, each half's thread resamples its own channels into the slot's part, the last half to
 * finish interleaves the parts in Join, and Take makes the result current until Release gives the
 * slot back to Queue. One mutex guards the counts and one condition variable announces their
 * changes, while samples are copied and converted outside the lock. An exception on a half's
 * thread is kept in failure and rethrown to the caller by Queue or Take.
 */
#include "ResampleThread.h"

#include "QuietThread.h"

#include <algorithm>
#include <type_traits>

ResampleThread::ResampleThread(int from, int to, int channelCount, bool int16Output)
    : int16Out(int16Output), channels(static_cast<size_t>(channelCount)) {
    size_t count = channels >= 2 ? 2 : 1;
    halves.resize(count);
    for (size_t h = 0; h < count; h++) {
        // Integer division spreads an odd count without a gap: 5 channels give the first half
        // channels 0 and 1, the second channels 2 to 4.
        halves[h].first = h * channels / count;
        halves[h].count = (h + 1) * channels / count - halves[h].first;
        halves[h].resampler =
            std::make_unique<Resampler>(from, to, static_cast<int>(halves[h].count));
    }
    for (Slot& slot : slots)
        slot.parts.resize(count);
    // Started last: Run uses halves.size() and a reference into halves, so the vector must not
    // grow once a thread runs.
    for (size_t h = 0; h < count; h++)
        halves[h].thread = StartQuietThread([this, h] { Run(halves[h], h); });
}

ResampleThread::~ResampleThread() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    for (Half& half : halves)
        half.thread.join();
}

template <typename Sample>
void ResampleThread::Queue(const Sample* samples, size_t frames, bool last) {
    std::unique_lock<std::mutex> lock(mutex);
    // With 8 slots, posted 10 and released 2 wait here until Release raises released.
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
    slot.halvesDone = 0;
    // Raising posted under the lock is what makes the slot's contents, written without it, visible
    // to the halves.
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
    // A failure wins over finished buffers: they are not handed out once a half has failed.
    changed.wait(lock, [this] { return done > taken || failure; });
    if (failure)
        std::rethrow_exception(failure);
    current = &slots[taken % kSlots];
    taken++;
}

void ResampleThread::Resample(Half& half, Slot& slot, std::vector<float>& part) {
    half.in.resize(slot.frames * half.count);
    for (size_t f = 0; f < slot.frames; f++)
        for (size_t c = 0; c < half.count; c++) {
            // For 5 channels, frame 2 of the second half starts at sample 2 * 5 + 2 = 12.
            size_t at = f * channels + half.first + c;
            half.in[f * half.count + c] =
                slot.isFloat ? slot.floats[at] : static_cast<float>(slot.in[at]) / 32768.0f;
        }
    // The slot is reused and Process appends, so the part has to start empty.
    part.clear();
    half.resampler->Process(half.in.data(), slot.frames, part);
    if (slot.last)
        half.resampler->Finish(part);
}

void ResampleThread::Join(Slot& slot) {
    // The shortest part sets the length, so no part is read past its end.
    size_t frames = slot.parts[0].size() / halves[0].count;
    for (size_t h = 1; h < halves.size(); h++)
        frames = std::min(frames, slot.parts[h].size() / halves[h].count);
    slot.out.resize(frames * channels);
    for (size_t h = 0; h < halves.size(); h++) {
        const Half& half = halves[h];
        const float* part = slot.parts[h].data();
        for (size_t f = 0; f < frames; f++)
            for (size_t c = 0; c < half.count; c++)
                slot.out[f * channels + half.first + c] = part[f * half.count + c];
    }
    slot.clipped = 0;
    if (int16Out) {
        slot.dithered.resize(slot.out.size());
        slot.clipped = FloatToInt16(slot.out.data(), slot.dithered.data(), slot.out.size(), dither);
    }
}

void ResampleThread::Run(Half& half, size_t index) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return posted > half.done || stopping; });
        if (stopping)
            return;
        Slot& slot = slots[half.done % kSlots];
        lock.unlock();
        std::exception_ptr thrown;
        try {
            Resample(half, slot, slot.parts[index]);
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        half.done++;
        // The last half to finish a buffer joins it; a half finishes the buffers in
        // order, and joins one before it starts the next, so the dither's values go
        // to the buffers in order.
        if (!thrown && ++slot.halvesDone == halves.size()) {
            // Joining needs no lock: Queue cannot reuse the slot before Take and Release have
            // passed it.
            lock.unlock();
            try {
                Join(slot);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            // This counts a buffer whose Join threw as well, but failure is set under the same
            // lock, so Take throws before it would use it.
            done++;
        }
        if (thrown)
            failure = thrown;
        changed.notify_all();
        if (failure)
            return;
    }
}
