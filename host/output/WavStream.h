// 16-bit PCM WAV written as it comes, for an output that cannot seek back (a pipe,
// standard output, a device): the header goes first, with the sizes when the frame
// count is known and fits, else 0xFFFFFFFF, which readers take as "to the end of the
// stream".
#ifndef EQHOST_WAV_STREAM_H
#define EQHOST_WAV_STREAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The header of a stream of frames frames (negative: unknown), 44 bytes for up to two
// channels and 68 (WAVE_FORMAT_EXTENSIBLE) for more.
std::vector<unsigned char> WavStreamHeader(int rate, int channels, int64_t frames);

// Writes all size bytes into fd, going on after an EINTR that ended no run; throws
// HostError naming name, or Interrupted when a signal (SIGPIPE from a reader that went
// away) ends the run.
void WriteAll(int fd, const void* bytes, size_t size, const std::string& name);

class WavStream {
public:
    // Writes into fd, which it does not close; name is the output in messages.
    // Writes the header; throws HostError, or Interrupted when a signal ends a write.
    WavStream(int fd, std::string name, int rate, int channels, int64_t frames);

    void Write(const int16_t* samples, size_t frames);

private:
    void Put(const void* bytes, size_t size);

    int fd;
    std::string name;
    int channels;
    std::vector<unsigned char> buffer;
};

#endif
