// Audio files through libsndfile: any file it reads, decoded to 16-bit frames, and
// 16-bit output in a chosen container.
#ifndef EQHOST_AUDIO_IO_H
#define EQHOST_AUDIO_IO_H

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

struct AudioFormat {
    const char* name;      // as given to --format
    int container;         // SF_FORMAT_WAV ...
    int encoding;          // SF_FORMAT_PCM_16, or the container's own codec where PCM cannot go
    const char* extension; // with the dot
};

std::vector<std::string> AudioFormatNames();
// Null when unknown.
const AudioFormat* FormatByName(const std::string& name);
const AudioFormat* FormatByExtension(const std::string& path);
const AudioFormat* FormatByContainer(int container);

// How many of the samples are at full scale (32767, -32767 or -32768): the equalizer's
// output saturates at +-32767, so these are the samples that may have been clipped.
size_t CountClipped(const int16_t* samples, size_t count);

// Reads a file as interleaved 16-bit samples, in buffers. Every failure is a
// HostError naming the file.
class AudioReader {
public:
    // path "-" reads standard input; messages then call it "standard input".
    explicit AudioReader(const std::string& path);
    // An open descriptor, closed with the reader; name is the file in messages.
    AudioReader(int fd, const std::string& name);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    int Rate() const { return info.samplerate; }
    int Channels() const { return info.channels; }
    int Container() const { return info.format & SF_FORMAT_TYPEMASK; }
    // Frames the header announces; negative when unknown.
    int64_t Frames() const;
    const std::string& Path() const { return path; }

    // Up to maxFrames frames, rounded and saturated to 16 bits; 0 at the end. Throws
    // when the decoder fails or the file ends before the frames it announced.
    size_t Read(int16_t* samples, size_t maxFrames);
    void Close();

private:
    // The checks after opening; throws HostError.
    void CheckOpened();

    std::string path;
    SF_INFO info = {};
    SNDFILE* file = nullptr;
    std::vector<float> decoded;
    int64_t framesRead = 0;
    int ownedFd = -1; // closed with the reader
};

// Writes interleaved 16-bit samples into an open file descriptor, which it does not
// close. name is the file's name in messages.
class AudioWriter {
public:
    AudioWriter(int fd, const std::string& name, const AudioFormat& format, int rate, int channels);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void Write(const int16_t* samples, size_t frames);
    // Finishes the file (headers, codec flush); throws on failure, also for a FLAC file
    // without a frame, which libsndfile leaves empty (0 bytes, unreadable).
    void Close();

private:
    std::string name;
    SNDFILE* file = nullptr;
    int container;
    int64_t framesWritten = 0;
};

#endif
