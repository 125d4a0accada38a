/*
 * Turns what a user typed for a band into an index, in two stages: the lowered text is compared
 * with the labels, and only when none matches is it read as a frequency and measured against each
 * centre. Text that is no positive number and a frequency too far from the centres both end in a
 * UsageError, with different messages.
 */
#include "BandName.h"

#include "EqualizerBands.h"
#include "HostError.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// As a ratio this is 2^0.25, about 1.19: a centre of 1000 Hz takes roughly 841 to 1189 Hz.
constexpr double kToleranceOctaves = 0.25;

std::string Lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// "1000", "1000hz", "2.5k", "2.5khz": the frequency, or a negative number.
double Frequency(std::string text) {
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "hz") == 0)
        text.resize(text.size() - 2);
    double scale = 1;
    if (!text.empty() && text.back() == 'k') {
        scale = 1000;
        text.pop_back();
    }
    double value = -1;
    // In fixed form "1e3" stops at the e and fails the end check. "inf" and "nan" do parse, hence
    // isfinite.
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value) || value <= 0)
        return -1;
    return value * scale;
}

std::string Hz(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%g Hz", hz);
    return text;
}

std::string Band(size_t band) {
    return std::string(kBandLabels[band]) + " (" + Hz(kBandCentresHz[band]) + ")";
}

} // namespace

size_t BandByName(std::string_view name) {
    std::string lowered = Lower(name);
    for (size_t i = 0; i < kBandCount; i++)
        if (lowered == kBandLabels[i])
            return i;
    double hz = Frequency(lowered);
    if (hz < 0)
        throw UsageError("no such band (bands: 31 62 125 250 500 1k 2k 4k 8k 16k, or a frequency "
                         "in Hz such as 1000)");
    size_t nearest = 0;
    double octaves = INFINITY;
    for (size_t i = 0; i < kBandCount; i++) {
        double distance = std::fabs(std::log2(hz / kBandCentresHz[i]));
        if (distance < octaves) {
            octaves = distance;
            nearest = i;
        }
    }
    if (octaves <= kToleranceOctaves)
        return nearest;
    std::string between;
    if (hz < kBandCentresHz.front() || hz > kBandCentresHz.back())
        between = "the nearest band is " + Band(nearest);
    else {
        // Relies on ascending centres: 1500 Hz is nearest 2k (0.415 octaves against 0.585) but
        // below it, so the pair starts at 1k. The range test above keeps both indexes in bounds.
        size_t below = hz < kBandCentresHz[nearest] ? nearest - 1 : nearest;
        between = "it lies between " + Band(below) + " and " + Band(below + 1);
    }
    throw UsageError(Hz(hz) +
                     " is more than a quarter octave from every band's centre: " + between);
}
