// The mono plug-in: the stereo Equalizer with the host's one channel on its left path.
// The right path runs on silence into a buffer of the instance's own, a piece at a
// time, so the one channel gets the stereo plug-in's ramps, bypass and every guard.
#ifndef LV2_MONO_EQUALIZER_H
#define LV2_MONO_EQUALIZER_H

#include "Equalizer.h"
#include "MonoPorts.h"

#include <cstdint>
#include <memory>

class MonoEqualizer {
public:
    // A new instance for the rate, or null where the stereo one refuses it. Allocates.
    static MonoEqualizer* Create(double sampleRate);

    void Connect(uint32_t port, void* data);
    void Activate() { stereo_->Activate(); }
    // Equalizes frameCount frames. No allocation, lock or system call.
    void Run(uint32_t frameCount);

private:
    explicit MonoEqualizer(Equalizer* stereo) : stereo_(stereo) {}

    // Frames handed to the stereo instance per call: its right output's room.
    static constexpr uint32_t kPieceFrames = 256;

    std::unique_ptr<Equalizer> stereo_;
    const float* in_ = nullptr;
    float* out_ = nullptr;
    const float silence_[kPieceFrames] = {};
    float discard_[kPieceFrames] = {};
};

#endif
