// The path every buffer of a file takes through a plug-in object, shared by `process`
// and `play`: read, preamp, the add-on's byte order, Process, native order again, and
// the count of samples at full scale. Where the buffer goes next is the caller's.
#ifndef EQHOST_BUFFER_PATH_H
#define EQHOST_BUFFER_PATH_H

#include "AudioIo.h"
#include "DSPPlugin.h"

#include <cstdint>
#include <string>
#include <vector>

// Runs frames of interleaved stereo samples in native byte order through Process,
// which reads little-endian samples, and leaves them in native order again.
void ProcessFrames(DSPPlugin& plugin, int16_t* samples, size_t frames);

// "PATH: 22050 Hz, 1 channel: the equalizer takes only 44100 Hz stereo"
std::string RefusedFormat(const AudioReader& in);

class BufferPath {
public:
    // The plug-in object has been given Init for the file's format.
    BufferPath(AudioReader& in, DSPPlugin& plugin, size_t bufferFrames, double preampGain = 1.0);

    // Reads the next buffer and runs it through the plug-in object; the frames in it,
    // 0 at the end of the file. Throws what AudioReader::Read throws.
    size_t Next();
    // The processed samples of the last buffer.
    const int16_t* Samples() const { return buffer.data(); }
    // Output samples at full scale in every buffer so far.
    uint64_t Clipped() const { return clipped; }

private:
    AudioReader& in;
    DSPPlugin& plugin;
    double preampGain;
    std::vector<int16_t> buffer;
    uint64_t clipped = 0;
};

#endif
