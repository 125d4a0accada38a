/*
 * Fills vectors with uniformly distributed random samples. The seed overloads start a new mt19937
 * and pass it on, so a seed repeats its signal, while a caller's generator moves on with each
 * call.
 */
#include "Noise.h"

std::vector<int16_t> Noise(size_t frames, std::mt19937& rng, int low, int high) {
    std::uniform_int_distribution<int> dist(low, high);
    std::vector<int16_t> out(frames * 2);
    for (auto& s : out)
        s = static_cast<int16_t>(dist(rng));
    return out;
}

std::vector<int16_t> Noise(size_t frames, unsigned seed, int low, int high) {
    std::mt19937 rng(seed);
    return Noise(frames, rng, low, high);
}

Stereo StereoNoise(std::size_t frames, float level, std::mt19937& rng) {
    std::uniform_real_distribution<float> value(-level, level);
    Stereo s(frames);
    for (std::size_t f = 0; f < frames; f++) {
        // Left is drawn before right in each frame; another order would change the signal a seed
        // gives.
        s.left[f] = value(rng);
        s.right[f] = value(rng);
    }
    return s;
}

Stereo StereoNoise(std::size_t frames, float level, unsigned seed) {
    std::mt19937 rng(seed);
    return StereoNoise(frames, level, rng);
}
