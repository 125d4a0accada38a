/*
 * Gives the kernel tests one way to walk a filter bank and to feed it. The comparison and the copy
 * both go through the same list of nine array pointers, so its order is shared by all of them. The
 * stream and gain makers draw from the caller's generator, so a fixed seed repeats the same run.
 */
#include "KernelStreams.h"

#include <cstring>

// The pointers lead into p itself: writing through them changes the bank, and they are valid only
// as long as it lives.
std::vector<float*> Members(FilterBankState& p) {
    return {p.x1Left,  p.x2Left,  p.y1Left,  p.y2Left,    p.x1Right,
            p.x2Right, p.y1Right, p.y2Right, p.gainFactor};
}

std::string FirstStateDifference(FilterBankState& a, FilterBankState& b) {
    // Must keep the order of Members, as index m picks both the array and its name.
    static const char* const names[] = {"x1Left",  "x2Left",  "y1Left",  "y2Left",    "x1Right",
                                        "x2Right", "y1Right", "y2Right", "gainFactor"};
    auto ma = Members(a), mb = Members(b);
    // Compares bits, not values: a NaN equals the same NaN, while 0.0f and -0.0f differ.
    for (size_t m = 0; m < ma.size(); m++)
        for (int i = 0; i < kBandCount; i++)
            if (std::memcmp(&ma[m][i], &mb[m][i], sizeof(float)) != 0)
                return std::string(names[m]) + "[" + std::to_string(i) + "]";
    return "";
}

void CopyState(FilterBankState& from, FilterBankState& to) {
    auto src = Members(from), dst = Members(to);
    for (size_t m = 0; m < src.size(); m++)
        std::memcpy(dst[m], src[m], kBandCount * sizeof(float));
}

std::vector<int16_t> Signal(std::mt19937& rng, std::size_t frames) {
    std::vector<int16_t> s(2 * frames);
    std::uniform_int_distribution<int> full(-32768, 32767), quiet(-40, 40);
    switch (rng() % 6) {
    case 0:
        for (auto& v : s)
            v = static_cast<int16_t>(full(rng));
        break;
    case 1:
        for (auto& v : s)
            v = static_cast<int16_t>(quiet(rng));
        break;
    case 2:
        break; // silence
    case 3: {
        static const int16_t levels[] = {32767, -32768, -32767, 1, -1, 12345};
        int16_t left = levels[rng() % 6], right = static_cast<int16_t>(full(rng));
        for (size_t f = 0; f < frames; f++) {
            s[2 * f] = left;
            s[2 * f + 1] = right;
        }
        break;
    }
    case 4: {
        size_t period = 1 + rng() % 200;
        // i / 2 is the frame, so both channels flip together: with period 3, samples 0 to 5 are
        // low and 6 to 11 high.
        for (size_t i = 0; i < s.size(); i++)
            s[i] = (i / 2 / period) % 2 ? int16_t(32767) : int16_t(-32768);
        break;
    }
    default:
        // Without the test of frames, an empty stream would take a remainder by zero.
        for (unsigned n = rng() % 4 + 1; n > 0 && frames; n--)
            s[rng() % s.size()] = rng() % 2 ? int16_t(32767) : int16_t(-32768);
        break;
    }
    return s;
}

void RandomGains(std::mt19937& rng, FilterBankState& a, FilterBankState& b) {
    for (int i = 0; i < kBandCount; i++) {
        // The cast comes before the subtraction, which in unsigned arithmetic would wrap below
        // 128.
        int gain = rng() % 8 == 0 ? (rng() % 2 ? 127 : -128) : int(rng() % 256) - 128;
        a.gainFactor[i] = b.gainFactor[i] = gain / 100.0f;
    }
}
