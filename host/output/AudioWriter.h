// Output in any container and sample format libsndfile writes, as an OutputPlan says,
// from buffers of 16-bit or float samples.
#ifndef EQHOST_AUDIO_WRITER_H
#define EQHOST_AUDIO_WRITER_H

#include "EncoderThread.h"
#include "FdSink.h"
#include "OutputPlan.h"
#include "SampleWriter.h"
#include "Tags.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
// Writes interleaved samples into an open file descriptor, which it does not close:
// 16-bit samples as the equalizer made them, or float ones after resampling, each
// converted to the file's sample format here. name is the file's name in messages.
// Every byte goes through an FdSink: a write that fails, in any codec and also while
// the file is finished, is an error. A codec's work runs on a thread of its own
// (EncoderThread); its failures come back from a later Write or from Close.
class AudioWriter : public SampleWriter {
public:
    AudioWriter(int fd, const std::string& name, const OutputPlan& plan, const Tags& tags = {});
    ~AudioWriter() override;

    void Write(const int16_t* samples, size_t frames) override;
    void Write(const float* samples, size_t frames) override;
    // Throws on failure, also for a FLAC, MP3 or Opus file without a frame, which
    // libsndfile leaves unreadable.
    void Close() override;

private:
    // The writes themselves, on the encoder's thread where there is one.
    void Encode(const int16_t* samples, size_t frames);
    void Encode(const float* samples, size_t frames);
    // Throws before a file whose sizes are 32-bit fields would pass them.
    void CheckRoom(size_t frames);
    // Throws unless put frames of frames went out and every byte reached the file.
    void CheckWritten(sf_count_t put, size_t frames);

    std::string name;
    FdSink sink;
    SNDFILE* file = nullptr;
    OutputPlan plan;
    std::vector<int> ints;
    std::vector<float> floats;
    std::unique_ptr<EncoderThread> encoder; // last: stopped before the rest goes
};

#endif
