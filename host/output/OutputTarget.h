// Where one output of process goes, and the writer that fills it.
//
// - "-": standard output. An existing FIFO, device or socket: opened and written as it
//   is, never replaced. Both are streams: a 16-bit WAV output is written as it comes
//   (see WavStream); any other container or sample format, which libsndfile can only
//   write to a file it can seek in, is written into an unnamed scratch file and copied
//   out at the end.
// - Anything else: a file, through a TempFile (links followed, hard links kept, a
//   target the user may not write refused), put in place when complete.
#ifndef EQHOST_OUTPUT_TARGET_H
#define EQHOST_OUTPUT_TARGET_H

#include "FfmpegOutput.h" // ExtraTags
#include "OutputPlan.h"
#include "SampleWriter.h"
#include "TempFile.h"
#include "WavStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// True for "-" and for a path that names what standard output is (/dev/stdout, or
// the FIFO or device it was opened on): messages must not go there.
bool IsStandardOutput(const std::string& output);
// True for "-" and for an existing FIFO, device or socket: an output written as a
// stream (OutputRequest::stream).
bool IsOutputStream(const std::string& output);

class OutputTarget {
public:
    // output as given, planned as plan says (a stream where plan.stream); tags as for
    // AudioWriter. Waits for a FIFO's reader (a signal ends the wait with Interrupted);
    // throws HostError.
    // extra: the tags a container libavformat writes takes as the file is made.
    OutputTarget(const std::string& output, const OutputPlan& plan, const Tags& tags,
                 const ExtraTags& extra = {});
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    // Samples as AudioWriter takes them: 16-bit ones as the equalizer made them (or the
    // frame pipeline dithered), float ones after resampling where the plan takes them.
    void Write(const int16_t* samples, size_t frames);
    void Write(const float* samples, size_t frames);
    // Samples clipped on the way to the output's sample format.
    uint64_t Clipped() const { return writer ? writer->Clipped() : 0; }
    // Finishes the container (headers, codec flush); throws HostError.
    void Finish();
    // Puts the finished output in place; mark, when not empty, is kept with a file
    // (an extended attribute) to tell a later in-place run what it holds. Throws
    // HostError, or Interrupted when a signal ends a copy to a stream.
    void Commit(const std::string& mark);

    const std::string& Name() const { return name; }
    bool Streams() const { return streamFd >= 0; }
    // After Finish and before Commit: the finished file (the temporary file or the
    // scratch file of a stream), open for reading and writing; -1 for a WAV stream.
    int FinishedFd() const { return file ? file->Fd() : spoolFd; }
    // The copied input's ReplayGain tags its writer left out (FfmpegOutput).
    std::vector<std::string> OldReplayGain() const;

private:
    void CopySpoolToStream();

    std::string name;
    std::optional<TempFile> file;
    int streamFd = -1;
    bool ownStream = false;
    int spoolFd = -1;
    // AudioWriter, or FfmpegOutput for a container libsndfile does not write; none for
    // a WAV stream.
    std::unique_ptr<SampleWriter> writer;
    std::optional<WavStream> wav;
};

// The extended attribute an output carries: what eqhost wrote into it.
extern const char kOutputMarkAttribute[];
// The mark of path, or empty.
std::string ReadOutputMark(const std::string& path);

#endif
