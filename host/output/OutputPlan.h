// Everything about one output of process, decided once before any audio is read: its
// container and sample format, its rate, whether it goes to a file or a stream, RF64,
// the frames it will hold, the samples the writer takes and the notes for the summary.
// The writer (AudioWriter), the target (OutputTarget) and the metadata (Metadata.h)
// take the plan and work nothing out again.
#ifndef EQHOST_OUTPUT_PLAN_H
#define EQHOST_OUTPUT_PLAN_H

#include "FormatTable.h"

#include <cstdint>
#include <string>
#include <vector>

// What the command line asks of an output.
struct OutputRequest {
    std::string output;                  // as given: "-" is standard output
    const AudioFormat* format = nullptr; // --format; null: see formatFromName
    // With no format: true takes the container from the output's extension when it
    // names one, else (and when false) the input's container is kept.
    bool formatFromName = false;
    bool stream = false; // the output is a stream (IsOutputStream)
    SampleBits bits = SampleBits::Keep;
    double quality = -1; // --quality 0..10 for the lossy codecs; negative: the codec's own
    // The output's name was made from the input's (--output-dir): where the container
    // cannot be the input's, the name takes the extension of the one written.
    bool nameFollows = false;
};

// What the reader found of the input.
struct InputFacts {
    std::string path; // for messages
    int format = 0;   // container | encoding, as libsndfile gives them
    int rate = 0;
    int channels = 0;
    int64_t frames = -1;      // negative when unknown
    bool framesExact = false; // false: frames is an estimate (or unknown)
    // An input read through libavformat (format is 0 then): the demuxer's short name
    // ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", ...), the audio codec's name ("aac",
    // "alac", "opus", ...) and the index of the audio stream read.
    std::string demuxer;
    std::string codec;
    int stream = -1;
    // Its samples are integers of at most 16 bits (a lossless copy needs no more).
    bool int16Exact = false;
    // The audio's bit rate in bit/s for any compressed input, 0 where unknown.
    int64_t bitRate = 0;
    // The file holds streams besides the audio read: video, subtitles, other audio,
    // attachments; the writer copies them from the input's path.
    bool otherStreams = false;
};

// The facts of an input libsndfile reads.
InputFacts SndfileInput(const std::string& path, int format, int rate, int channels, int64_t frames,
                        bool framesExact);

// How the samples go into the file.
enum class FileSamples {
    Int16, // integers of at most 16 bits: 16-bit samples, float ones dithered before
    Wide,  // integers of more than 16 bits: float samples rounded at that resolution
    Float, // float or double samples, which may pass full scale
    Lossy, // a lossy codec's float samples, clipped at full scale
};

struct OutputPlan {
    std::string path;                    // the output written: the request's, or renamed
    std::string name;                    // the output in messages (OutputName)
    const AudioFormat* format = nullptr; // the entry of the container written
    int container = 0;                   // SF_FORMAT_WAV ...
    int encoding = 0;                    // SF_FORMAT_PCM_16 ...
    int rate = 0;
    int channels = 0;
    // Length unknown: an RF64 file that libsndfile turns into a WAV file at the end when
    // it stayed under 4 GiB.
    bool rf64Downgrade = false;
    bool stream = false;    // a FIFO, a device or standard output
    bool wavStream = false; // a 16-bit WAV stream written as it comes (WavStream)
    // The frames the output will hold as the pipeline makes them (negative: unknown),
    // and whether that is more than an estimate.
    int64_t frames = -1;
    bool framesExact = false;
    FileSamples samples = FileSamples::Int16;
    // Full scale of a Wide file's samples: 2^31 for 32 bits, else 2^23.
    double wideScale = 0;
    int frameBytes = 0;      // a frame's bytes in a file of fixed-size samples, at least 1 a sample
    bool sizes32 = false;    // its sizes are 32-bit fields
    double compression = -1; // SFC_SET_COMPRESSION_LEVEL; negative: the codec's default
    bool needsAFrame = false; // libsndfile leaves the file unreadable without a frame
    // A lossy codec's bit rate in bit/s where it is set (an FFmpeg codec's always, an MP3
    // file's to keep the input's), else 0.
    int64_t bitRate = 0;
    // Where format->ffmpeg is set: libavformat's muxer, and the input whose other
    // streams, chapters and tags go into the output with the equalized audio in place
    // of its stream copyStream (empty: none).
    std::string muxer;
    std::string copyFrom;
    int copyStream = -1;
    // "resampled 48000 -> 44100 -> 48000 Hz ..." or empty, and why the rate or the
    // container differs from the input's or empty; the summary shows them in this order.
    std::string resampling;
    std::string note;

    int Format() const { return container | encoding; }
    // The samples the frame pipeline hands over: 16-bit ones for Int16 files, which
    // it dithers from float itself, else float ones where it resamples.
    bool TakesInt16() const { return samples == FileSamples::Int16; }
    std::vector<std::string> Notes() const;
};

// "standard output" for "-", else the path.
std::string OutputName(const std::string& output);

// The plan for request on an input of input. Where eqhost writes neither the input's
// container nor its codec, the output is FLAC or AAC in M4A (FallbackFormat) and the
// note says why. Throws UsageError (--bits on a codec, an extension eqhost cannot
// write) or HostError (a container that cannot hold the audio, naming the output, or
// an input written over itself that would become another container, naming it).
OutputPlan PlanOutput(const OutputRequest& request, const InputFacts& input);

// The container request names by --format or by the output's extension; null where
// the input's is kept. Throws UsageError for an extension eqhost cannot write.
const AudioFormat* RequestedFormat(const OutputRequest& request);

#endif
