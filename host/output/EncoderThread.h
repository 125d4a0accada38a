// A thread of its own for an encoder's work, beside the frame pipeline: the buffers
// the pipeline makes are copied into a few slots and written from there, so that a
// costly codec (FLAC's, among others) and the equalizer run at the same time.
#ifndef EQHOST_ENCODER_THREAD_H
#define EQHOST_ENCODER_THREAD_H

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class EncoderThread {
public:
    using Int16Write = std::function<void(const int16_t*, size_t)>;
    using FloatWrite = std::function<void(const float*, size_t)>;
    // The writes run on the thread in the order posted; what one of them throws comes
    // back from the next Post or Drain, and nothing more is written after it.
    EncoderThread(int channels, Int16Write int16Write, FloatWrite floatWrite);
    // Stops the thread, leaving what was posted and not yet written.
    ~EncoderThread();
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    // Copies frames of samples for the thread; waits while every slot is full.
    void Post(const int16_t* samples, size_t frames);
    void Post(const float* samples, size_t frames);
    // Waits until everything posted is written.
    void Drain();

private:
    struct Slot {
        std::vector<int16_t> int16;
        std::vector<float> floats;
        bool isFloat = false;
        size_t frames = 0;
    };
    static constexpr size_t kSlots = 4;

    // Waits for a free slot and returns it; rethrows the thread's failure.
    Slot& FreeSlot(std::unique_lock<std::mutex>& lock);
    void Publish(std::unique_lock<std::mutex>& lock);
    // Post for either kind of sample: copies them into a free slot and publishes it.
    template <typename Sample> void Queue(const Sample* samples, size_t frames);
    void Run();

    size_t channels;
    Int16Write writeInt16;
    FloatWrite writeFloat;
    std::mutex mutex;
    std::condition_variable changed;
    std::array<Slot, kSlots> slots;
    size_t head = 0;   // the next slot to write
    size_t queued = 0; // slots posted and not yet written
    bool stopping = false;
    std::exception_ptr failure;
    std::thread worker;
};

#endif
