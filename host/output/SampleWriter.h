// What an output's writer does, whichever library writes the container: AudioWriter
// (libsndfile) or FfmpegOutput (libavformat). OutputTarget holds either as this.
#ifndef EQHOST_SAMPLE_WRITER_H
#define EQHOST_SAMPLE_WRITER_H

#include <cstddef>
#include <cstdint>

// Takes interleaved samples for one open output and finishes it; throws HostError.
class SampleWriter {
public:
    virtual ~SampleWriter() = default;
    SampleWriter(const SampleWriter&) = delete;
    SampleWriter& operator=(const SampleWriter&) = delete;

    // 16-bit samples, for a plan that takes them (TakesInt16).
    virtual void Write(const int16_t* samples, size_t frames) = 0;
    // Float samples on the -1..1 scale, for any other plan: the frame pipeline dithers
    // 16-bit ones itself.
    virtual void Write(const float* samples, size_t frames) = 0;
    // Samples clipped on the way to the output's sample format.
    uint64_t Clipped() const { return clipped; }
    int64_t FramesWritten() const { return framesWritten; }
    // Finishes the output (headers, codec flush).
    virtual void Close() = 0;

protected:
    SampleWriter() = default;

    int64_t framesWritten = 0;
    uint64_t clipped = 0;
};

#endif
