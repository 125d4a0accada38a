/*
 * Wraps one libsoxr stream of interleaved floats. Process and Finish both enlarge out by a guessed
 * room, let libsoxr write there and cut out back to what was made. Finish comes last, since its
 * null input tells libsoxr that the stream has ended.
 */
#include "Resampler.h"

#include "AddOnRate.h"
#include "HostError.h"

#include <soxr.h>

#include <cmath>
#include <string>

Resampler::Resampler(int from, int to, int channelCount)
    : ratio(static_cast<double>(to) / from), channels(static_cast<size_t>(channelCount)) {
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    resampler =
        soxr_create(from, to, static_cast<unsigned>(channelCount), &error, &io, &quality, nullptr);
    if (error) {
        // The destructor does not run when the constructor throws, so the handle is freed here.
        soxr_delete(resampler);
        throw HostError("cannot resample from " + std::to_string(from) + " Hz to " +
                        std::to_string(to) + " Hz: " + error);
    }
}

Resampler::~Resampler() {
    soxr_delete(resampler);
}

void Resampler::Process(const float* in, size_t frames, std::vector<float>& out) {
    // libsoxr takes a null input as the end of the stream, and an empty vector's data
    // may be null.
    if (frames == 0)
        return;
    // Enough room for what frames make, and libsoxr's buffered frames besides.
    size_t room = static_cast<size_t>(static_cast<double>(frames) * ratio) + 256;
    size_t used = 0;
    do {
        size_t start = out.size();
        // For 480 frames from 48000 to 96000 Hz, room is 960 + 256 = 1216 frames.
        out.resize(start + room * channels);
        size_t inDone = 0, outDone = 0;
        soxr_process(resampler, in + used * channels, frames - used, &inDone, out.data() + start,
                     room, &outDone);
        out.resize(start + outDone * channels);
        used += inDone;
        // Without any progress the loop would never end.
        if (inDone == 0 && outDone == 0)
            break;
    } while (used < frames);
}

void Resampler::Finish(std::vector<float>& out) {
    constexpr size_t kRoom = 4096;
    for (;;) {
        size_t start = out.size();
        out.resize(start + kRoom * channels);
        size_t outDone = 0;
        soxr_process(resampler, nullptr, 0, nullptr, out.data() + start, kRoom, &outDone);
        out.resize(start + outDone * channels);
        if (outDone == 0)
            return;
    }
}

int64_t ResampledFrames(int64_t frames, int from, int to) {
    // Equal rates return the count untouched, without a trip through double.
    if (from == to || frames < 0)
        return frames;
    return std::llround(static_cast<double>(frames) * to / from);
}

int64_t FramesThroughAddOn(int64_t frames, int inputRate, int outputRate) {
    return ResampledFrames(ResampledFrames(frames, inputRate, kAddOnRate), kAddOnRate, outputRate);
}
