// Audio in the containers and codecs libsndfile does not read (MP4/M4A, Matroska/WebM,
// ASF, WavPack, APE, TTA, AC-3, the audio of video files ...), through libavformat and
// libavcodec, from the same InputBytes as libsndfile sees. One audio stream is decoded;
// libswresample only turns its samples into interleaved float or 16-bit ones (the rate
// stays the stream's: the pipeline resamples). The decoded length is the true one:
// libavcodec drops the encoder's delay and padding its container tells of, and the
// iTunSMPB tag tells them where an M4A file has no edit list.
#ifndef EQHOST_FFMPEG_INPUT_H
#define EQHOST_FFMPEG_INPUT_H

#include "InputBytes.h"
#include "Tags.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

// Bounds on what a file may make libavformat do and what eqhost accepts of it.
struct FfmpegLimits {
    static constexpr int64_t kProbeBytes = InputBytes::kKept; // a stream keeps this much
    static constexpr int64_t kAnalyzeMicroseconds = 5'000'000;
    static constexpr double kOpenSeconds = 20; // open and find_stream_info together
    static constexpr int kMaxChannels = 1024;  // as many as libsndfile takes
    static constexpr int kMaxRate = 768000;
    static constexpr int kMaxFrameSamples = 1 << 20; // a decoded frame's samples, all channels
    static constexpr double kMaxSeconds =
        30.0 * 24 * 3600; // an announced length past it is refused
    static constexpr int kMaxStreams = 256;
};

class FfmpegInput {
public:
    // Opens bytes (the caller's, kept alive while this object is) as name; track is
    // 1-based among the audio streams, 0 for the first. Throws HostError naming the
    // file: UnreadableInput where libavformat finds no audio it can decode, giving
    // unrecognised as the reason where it recognises no format at all.
    FfmpegInput(InputBytes& bytes, const std::string& name, int track,
                const std::string& unrecognised);
    ~FfmpegInput();
    FfmpegInput(const FfmpegInput&) = delete;
    FfmpegInput& operator=(const FfmpegInput&) = delete;

    int Rate() const { return rate; }
    int Channels() const { return channels; }
    // The frames the container announces, an estimate (negative when unknown).
    int64_t Frames() const { return announced; }
    // True where the samples are integers of at most 16 bits: Read(int16_t*) gives them
    // exactly.
    bool Int16Exact() const { return exact16; }
    int AudioTracks() const { return static_cast<int>(audioStreams.size()); }
    const Tags& FileTags() const { return tags; }
    const std::string& Demuxer() const { return demuxer; }
    const std::string& Codec() const { return codec; }
    int Stream() const { return stream; }
    int64_t BitRate() const { return bitRate; }
    bool OtherStreams() const { return otherStreams; }

    // As AudioReader's: up to maxFrames interleaved frames, 0 at the end or where the
    // file cannot be read on (Damage then says why).
    size_t Read(int16_t* samples, size_t maxFrames);
    size_t Read(float* samples, size_t maxFrames);
    const std::string& Damage() const { return damage; }

private:
    void Open(int track, const std::string& unrecognised);
    void Release();
    void ReadTagsFrom();
    // Decodes until pending holds a frame or the stream ends; false at the end.
    bool Refill();
    bool TakeFrame();
    void Fail(const std::string& why);
    // Frames of pending past the gapless trim, and drops those before it.
    size_t Available();
    // Hands out up to maxFrames frames of pending in runs: copy(done, take) copies take
    // frames from pendingAt to the caller's frame done. Returns the frames handed out.
    template <typename Copy> size_t Deliver(size_t maxFrames, Copy copy);

    InputBytes& bytes;
    std::string path;
    int64_t position = 0; // the AVIO's, in bytes
    int64_t reached = 0;  // the furthest it read
    double deadline = 0;  // seconds on the steady clock; 0: none
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* converter = nullptr;
    int converterFrom = -1; // the sample format (AVSampleFormat) converter takes
    std::vector<int> audioStreams;
    int stream = -1;
    int rate = 0;
    int channels = 0;
    int64_t announced = -1;
    bool announcedByHeader = false; // announced is the header's, not an estimate
    bool exact16 = false;
    Tags tags;
    std::string demuxer;
    std::string codec;
    int64_t bitRate = 0;
    bool otherStreams = false;
    // iTunSMPB's delay to drop at the front and the true length, where libavformat
    // leaves them (negative: none).
    int64_t frontTrim = 0;
    int64_t trueLength = -1;
    bool firstPacket = true;
    int64_t delivered = 0; // frames handed out past the front trim
    std::vector<int16_t> pending16;
    std::vector<float> pendingFloat;
    size_t pendingFrames = 0;
    size_t pendingAt = 0;
    bool flushed = false;
    bool ended = false;
    std::string damage;

    static int ReadPacket(void* user, uint8_t* buffer, int size);
    static int64_t SeekTo(void* user, int64_t offset, int whence);
    static int Interrupt(void* user);
};

#endif
