// Durations as eqhost shows them: hours, minutes and seconds, "1:02:03.4".
#ifndef EQHOST_DURATION_H
#define EQHOST_DURATION_H

#include <string>

// "h:mm:ss.t" (tenths, rounded), or "h:mm:ss" without them; "?" for a negative or
// unknown duration.
std::string Clock(double seconds, bool tenths = true);

// A run's wall time: "0.02 s" under a minute, else as Clock.
std::string WallTime(double seconds);

#endif
