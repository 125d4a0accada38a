#include "BufferPath.h"

#include <bit>

namespace {

constexpr size_t kFrameBytes = 4; // two 16-bit samples

// Little-endian to native order and back: the same swap, on a big-endian machine only.
void SwapLittleEndian(int16_t* samples, size_t count) {
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < count; i++)
            samples[i] = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(samples[i])));
}

} // namespace

void ProcessFrames(DSPPlugin& plugin, int16_t* samples, size_t frames) {
    SwapLittleEndian(samples, frames * 2);
    plugin.Process(reinterpret_cast<char*>(samples), static_cast<int32_t>(frames * kFrameBytes));
    SwapLittleEndian(samples, frames * 2);
}
