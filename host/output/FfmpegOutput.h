// Output in a container and codec libsndfile does not write (M4A with AAC or ALAC,
// WavPack, Matroska and WebM with Vorbis or Opus), through libavcodec's encoders and
// libavformat's muxers, as an OutputPlan with format->ffmpeg says. Where the plan
// names an input to copy from, every stream of that input but the audio it replaces
// (video, subtitles, other audio tracks, attachments) goes into the output packet by
// packet as it was, interleaved with the new audio, with the input's chapters and tags.
#ifndef EQHOST_FFMPEG_OUTPUT_H
#define EQHOST_FFMPEG_OUTPUT_H

#include "OutputPlan.h"
#include "SampleWriter.h"
#include "Tags.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Tags beyond libsndfile's: names (upper case) and values, UTF-8.
using ExtraTags = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;

// Writes interleaved samples into an open file descriptor that can seek, which it
// does not close; name is the file's name in messages. A write that fails, also while
// the file is finished, is an error.
class FfmpegOutput : public SampleWriter {
public:
    // tags and extra go into the container's tags, where the plan copies no input's.
    FfmpegOutput(int fd, const std::string& name, const OutputPlan& plan, const Tags& tags = {},
                 const ExtraTags& extra = {});
    ~FfmpegOutput() override;

    void Write(const int16_t* samples, size_t frames) override;
    void Write(const float* samples, size_t frames) override;
    // Flushes the encoder, copies what is left of the input's other streams and
    // finishes the container.
    void Close() override;

    // The ReplayGain and R128 tags of the copied input (names in upper case), which
    // describe its old loudness and were left out; measured anew, they go in after.
    const std::vector<std::string>& OldReplayGain() const { return oldGain; }

private:
    void Release();
    void OpenEncoder();
    void OpenCopiedInput();
    void AddStreams(const Tags& tags, const ExtraTags& extra);
    // The copied input's tags, global or a stream's, but its ReplayGain values (kept in
    // oldGain) and, for the global ones, the software that wrote it.
    void CopyTags(const AVDictionary* from, AVDictionary** to, bool global);
    // Samples in the codec's sample format, interleaved, into the frames it takes.
    void Put(const void* samples, size_t frames);
    void SendFrame(bool last);
    void Drain();
    // Copies the input's packets that come before time (in AV_TIME_BASE units; all of
    // them for INT64_MAX).
    void CopyUntil(int64_t time);
    void Write(AVPacket* packet);
    // Throws HostError with what failed: libavformat's reason, or the failed write's.
    [[noreturn]] void Fail(const std::string& what, int status) const;

    // libavformat 59 gives the bytes as not const.
    static int WriteBytes(void* self, uint8_t* bytes, int size);
    static int64_t SeekBytes(void* self, int64_t offset, int whence);

    std::string name;
    OutputPlan plan;
    int fd;
    int64_t position = 0, length = 0;
    int error = 0; // errno of the first write that failed

    AVIOContext* io = nullptr;
    AVFormatContext* output = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int audioIndex = 0;
    int sampleBytes = 0;
    bool planar = false;
    int frameSize = 0;
    int filled = 0;
    int64_t pts = 0;
    bool headerWritten = false;

    AVFormatContext* input = nullptr;
    AVPacket* pending = nullptr; // the input's next packet to copy, when it has one
    std::vector<int> streamMap;  // the output stream of each input stream, -1: none
    std::vector<std::string> oldGain;

    std::vector<int16_t> shorts;
    std::vector<int> ints;
    std::vector<float> floats;
};

#endif
