/*
 * Formats durations as text, with WallTime handing anything from a minute up to Clock.
 */
#include "Duration.h"

#include <cmath>
#include <cstdio>

std::string Clock(double seconds, bool tenths) {
    // Written as a negation so that NaN is caught too.
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return "?";
    // Rounding comes before splitting so that carries work: 59.96 becomes 600 tenths and prints
    // "0:01:00.0".
    long long units = std::llround(seconds * (tenths ? 10 : 1));
    long long whole = tenths ? units / 10 : units;
    char text[48];
    int used = std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                             whole % 60);
    if (tenths && used > 0)
        std::snprintf(text + used, sizeof text - static_cast<size_t>(used), ".%lld", units % 10);
    return text;
}

std::string WallTime(double seconds) {
    if (seconds >= 60)
        return Clock(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}
