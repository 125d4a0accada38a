// FLAC output with libavcodec's FLAC encoder and libavformat's FLAC writer, about twice
// as fast as libFLAC at the same compression level and of about the same size, on a
// thread of its own (EncoderThread) as AudioWriter's codecs are. The samples, the text
// tags (written here through TagLib as libsndfile names them), and the rest (pictures,
// ReplayGain, put in by TagLib once the file is finished) are those of a FLAC file
// AudioWriter writes.
#ifndef EQHOST_FLAC_OUTPUT_H
#define EQHOST_FLAC_OUTPUT_H

#include "EncoderThread.h"
#include "FfmpegOutput.h"
#include "OutputPlan.h"
#include "SampleWriter.h"
#include "Tags.h"

#include <memory>
#include <string>

class FlacOutput : public SampleWriter {
public:
    // True for a plan this writes: FLAC of 16 or 24 bits (AudioWriter writes the rest).
    static bool Takes(const OutputPlan& plan);

    // As FfmpegOutput: an open file descriptor that can seek, not closed here.
    FlacOutput(int fd, const std::string& name, const OutputPlan& plan, const Tags& tags);
    ~FlacOutput() override;

    // Called on the pipeline's thread; the encoding runs on the encoder's.
    void Write(const int16_t* samples, size_t frames) override;
    void Write(const float* samples, size_t frames) override;
    // Waits for the encoder's thread and finishes the file; throws on failure, also
    // for a file without a frame.
    void Close() override;

private:
    // The text tags, where libsndfile puts them: a FLAC file's Vorbis comment, under
    // its names. libavformat would write a comment as DESCRIPTION.
    void WriteTextTags();

    int fd;
    std::string name;
    Tags tags;
    OutputPlan plan; // plan, with the FLAC writer of libavformat named in it
    std::unique_ptr<FfmpegOutput> writer;
    std::unique_ptr<EncoderThread> encoder; // last: stopped before the writer goes
};

#endif
