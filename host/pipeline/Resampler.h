// Streaming sample-rate conversion of interleaved float frames with libsoxr at its very
// high quality setting. The output is time-aligned with the input and, once Finish has
// been called, holds round(frames * to / from) frames.
#ifndef EQHOST_RESAMPLER_H
#define EQHOST_RESAMPLER_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

class Resampler {
public:
    // Throws HostError when libsoxr refuses the rates.
    Resampler(int from, int to, int channels);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Appends the output that frames of input make available to out.
    void Process(const float* in, size_t frames, std::vector<float>& out);
    // The input has ended: appends the rest of the output.
    void Finish(std::vector<float>& out);

private:
    soxr* resampler = nullptr;
    double ratio;
    size_t channels;
};

// The frame count after resampling from one rate to another, as libsoxr gives it;
// negative (unknown) stays negative.
int64_t ResampledFrames(int64_t frames, int from, int to);
// The frames an input of frames at inputRate makes at outputRate, by way of the
// add-on's rate as the frame pipeline takes it.
int64_t FramesThroughAddOn(int64_t frames, int inputRate, int outputRate);

#endif
