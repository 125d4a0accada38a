// The add-on's side of every buffer, shared by `process`, `play` and `response`: the
// image's frames are 16-bit stereo, little-endian, 4 bytes each.
#ifndef EQHOST_BUFFER_PATH_H
#define EQHOST_BUFFER_PATH_H

#include "DSPPlugin.h"

#include <cstddef>
#include <cstdint>

// Runs frames of interleaved stereo samples in native byte order through Process,
// which reads little-endian samples, and leaves them in native order again.
void ProcessFrames(DSPPlugin& plugin, int16_t* samples, size_t frames);

#endif
