/*
 * Pulls stereo audio from a reader one buffer at a time and runs it through the equalizer in
 * place. Each call of Next overwrites the buffer that Samples points to, so the caller must use it
 * before the next call, while the clipped count keeps growing. Input has to be stereo, as sizes
 * here assume two samples a frame.
 */
#include "BufferPath.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr size_t kFrameBytes = 4; // two 16-bit samples

// Little-endian to native order and back: the same swap, on a big-endian machine only.
void SwapLittleEndian(int16_t* samples, size_t count) {
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < count; i++)
            samples[i] = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(samples[i])));
}

// Scales 16-bit samples by gain, rounded to nearest and saturated to 16 bits.
void ApplyPreamp(int16_t* samples, size_t count, double gain) {
    if (gain == 1.0)
        return;
    for (size_t i = 0; i < count; i++) {
        // With a gain of 1.5, 30000 becomes 45000 and is stored as 32767.
        double scaled = std::nearbyint(samples[i] * gain);
        samples[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
    }
}

} // namespace

void ProcessFrames(DSPPlugin& plugin, int16_t* samples, size_t frames) {
    SwapLittleEndian(samples, frames * 2);
    // Process takes its length in bytes: 1024 frames are 4096.
    plugin.Process(reinterpret_cast<char*>(samples), static_cast<int32_t>(frames * kFrameBytes));
    SwapLittleEndian(samples, frames * 2);
}

std::string RefusedFormat(const AudioReader& in) {
    return in.Path() + ": " + std::to_string(in.Rate()) + " Hz, " + std::to_string(in.Channels()) +
           (in.Channels() == 1 ? " channel" : " channels") +
           ": the equalizer takes only 44100 Hz stereo";
}

BufferPath::BufferPath(AudioReader& reader, DSPPlugin& p, size_t bufferFrames, double gain)
    : in(reader), plugin(p), preampGain(gain), buffer(bufferFrames * 2) {}

size_t BufferPath::Next() {
    size_t got = in.Read(buffer.data(), buffer.size() / 2);
    if (got == 0)
        return 0;
    size_t samples = got * 2;
    ApplyPreamp(buffer.data(), samples, preampGain);
    ProcessFrames(plugin, buffer.data(), got);
    // Counted after the swap back to native order, since swapped bytes would give other values.
    clipped += CountClipped(buffer.data(), samples);
    return got;
}
