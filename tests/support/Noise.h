// Test signals: interleaved stereo 16-bit noise, and stereo float noise a vector a channel.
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

// Stereo float frames, one vector per channel.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    explicit Stereo(std::size_t frames = 0) : left(frames), right(frames) {}
    std::size_t frames() const { return left.size(); }
};

// Noise in -level..level on both channels, the channels independent, from rng.
Stereo StereoNoise(std::size_t frames, float level, std::mt19937& rng);

// The same from a generator of its own, seeded with seed.
Stereo StereoNoise(std::size_t frames, float level, unsigned seed);

#endif
