// Test signals: interleaved stereo 16-bit noise.
#ifndef TEST_NOISE_H
#define TEST_NOISE_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// frames stereo frames of samples drawn uniformly from low..high, from rng.
std::vector<int16_t> Noise(size_t frames, std::mt19937& rng, int low = -32768, int high = 32767);

// The same from a generator of its own, seeded with seed.
std::vector<int16_t> Noise(size_t frames, unsigned seed, int low = -32768, int high = 32767);

#endif
