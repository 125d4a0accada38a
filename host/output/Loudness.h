// The loudness of a finished file as ReplayGain 2.0 states it: EBU R128 integrated
// loudness (libebur128) and the highest sample, measured on the samples a player
// decodes from it.
#ifndef EQHOST_LOUDNESS_H
#define EQHOST_LOUDNESS_H

#include <string>

struct Loudness {
    double lufs = 0; // integrated loudness; -infinity for silence
    double peak = 0; // highest absolute sample, 1.0 full scale
};

// ReplayGain 2.0's reference: a track is played at -18 LUFS.
constexpr double kReplayGainReference = -18.0;
// Opus's R128_TRACK_GAIN is relative to -23 LUFS.
constexpr double kOpusR128Reference = -23.0;

// Decodes the file open on fd (which stays open, its offset untouched) through
// libsndfile, or libavcodec for a container libsndfile does not read, and measures it;
// throws HostError naming name.
Loudness MeasureLoudness(int fd, const std::string& name);

#endif
