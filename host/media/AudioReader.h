// Audio files through libsndfile: any file it reads, at any rate and channel count, in
// buffers of 16-bit or float samples, from a file or from a stream; the files it does
// not read through libavformat (FfmpegInput).
#ifndef EQHOST_AUDIO_READER_H
#define EQHOST_AUDIO_READER_H

#include "FfmpegInput.h"
#include "FormatTable.h"
#include "InputBytes.h"
#include "Tags.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Reads a file as interleaved samples, in buffers. Every failure to open is a
// HostError naming the file; a file that cannot be read to the end it announced ends
// early, and Shortfall says so.
class AudioReader {
public:
    // path "-" reads standard input; messages then call it "standard input". track:
    // the audio track of a file that holds several, 1-based, 0 for the first.
    explicit AudioReader(const std::string& path, int track = 0);
    // Reads a descriptor the caller keeps open, such as standard input; name is the
    // file's name in messages.
    AudioReader(int fd, const std::string& name, int track = 0);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    int Rate() const { return info.samplerate; }
    int Channels() const { return info.channels; }
    // 0 for a file read through libavformat (Ffmpeg() then tells its demuxer and codec).
    int Format() const { return container | encoding; }
    int Container() const { return container; }
    int Encoding() const { return encoding; }
    // Frames the header announces; negative when unknown.
    int64_t Frames() const { return announced; }
    // False where the count is an estimate (MP3 without a frame index, most streams).
    bool FramesExact() const { return exact; }
    // True when the input cannot seek: read once, from the front.
    bool Stream() const { return bytes->Stream(); }
    const Tags& FileTags() const { return tags; }
    const std::string& Path() const { return path; }
    // True when the samples are at most 16 bits wide, so that Read(int16_t*) gives them
    // exactly; wider ones are read as float.
    bool Int16Exact() const { return av ? av->Int16Exact() : FitsInt16(encoding); }
    // The libavformat reader of a file libsndfile does not read; null otherwise.
    const FfmpegInput* Ffmpeg() const { return av.get(); }
    // The audio tracks the file holds: 1 unless read through libavformat.
    int AudioTracks() const { return av ? av->AudioTracks() : 1; }
    // A compressed input's bit rate in bit/s (the file's bytes over its duration where
    // the container does not say), 0 for PCM or where unknown.
    int64_t BitRate() const;

    // Up to maxFrames frames; 0 at the end, also where the file cannot be read on.
    // 16-bit samples are rounded and saturated from wider ones.
    size_t Read(int16_t* samples, size_t maxFrames);
    // On the -1..1 scale, 16-bit sample s as s / 32768; float files may pass 1.
    size_t Read(float* samples, size_t maxFrames);
    int64_t FramesRead() const { return framesRead; }
    // Once Read gave 0: empty when the whole file was read, else what was missing:
    // "PATH: truncated: read 100 of 8000 frames the header announces".
    std::string Shortfall() const;
    void Close();

private:
    void Open(int track);
    // The audio from the base offset on, read as raw samples of the file's encoding in
    // the given byte order to the end: for a size the header cannot tell.
    void ReadRawToEnd(int endian);
    // Reads the file through libavformat, as libsndfile does not (for sndfileReason).
    void OpenFfmpeg(int track, const std::string& sndfileReason);
    bool Usable(sf_count_t got);
    // Counts got frames that libavformat's reader gave for maxFrames asked, taking its
    // end and damage; returns got.
    size_t CountDecoded(size_t got, size_t maxFrames);

    std::string path;
    int fd = -1;
    int ownFd = -1; // opened here, closed by Close
    std::unique_ptr<InputBytes> bytes;
    SF_INFO info = {};
    SNDFILE* file = nullptr;
    int container = 0;
    int encoding = 0;
    int64_t announced = -1;
    bool exact = false;
    bool ended = false;
    std::string damage; // the decoder's reason for stopping early
    Tags tags;
    std::vector<float> decoded;
    std::unique_ptr<FfmpegInput> av;
    int64_t framesRead = 0;
};

#endif
