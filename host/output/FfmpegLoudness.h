// The loudness of a finished file libsndfile cannot read (M4A, WavPack, Matroska ...),
// decoded through libavformat and libavcodec as a player decodes it.
#ifndef EQHOST_FFMPEG_LOUDNESS_H
#define EQHOST_FFMPEG_LOUDNESS_H

#include "Loudness.h"

#include <string>

// Measures the first audio stream of the file at path; throws HostError naming name.
Loudness MeasureLoudnessThroughFfmpeg(const std::string& path, const std::string& name);

#endif
