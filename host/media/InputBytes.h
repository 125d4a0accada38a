// An input file's bytes as libsndfile's virtual I/O, for a regular file and for a
// descriptor that cannot seek (a pipe, standard input, a FIFO) alike. A stream is read
// forwards once; its first MiB is kept so that the format probes and header parsers may
// seek back into it, a seek forward reads and drops the bytes between, and its length
// is unknown (unless it is short enough to be read whole first). A base offset makes the bytes from
// there on look like a file of their own.
#ifndef EQHOST_INPUT_BYTES_H
#define EQHOST_INPUT_BYTES_H

#include <sndfile.h>

#include <cstdint>
#include <vector>

class InputBytes {
public:
    static constexpr int64_t kKept = 1 << 20;

    // fd stays the caller's. length: the file's size in bytes, negative for a stream.
    InputBytes(int fd, int64_t length);
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    // The callbacks for sf_open_virtual, with this object as their user data.
    static SF_VIRTUAL_IO* Io();
    bool Stream() const { return length < 0; }
    // Reads a stream ahead by up to limit bytes (at most kKept): one that ends within
    // them is from then on a file of those bytes, whose length libsndfile's parsers can
    // check the sizes in its header against. False when the stream goes on.
    bool KeepWholeIfShort(int64_t limit);
    // Where the file libsndfile sees begins, and its position back to 0.
    void SetBase(int64_t offset);
    // The absolute offset where reading stops, as at the end of a file.
    void SetEnd(int64_t offset) { stop = offset; }
    // Bytes at an absolute offset, without moving the position; fewer at the end.
    int64_t ReadAt(int64_t offset, void* data, int64_t count);
    // From now on the four bytes at an absolute offset read as id (a chunk's name that
    // libsndfile should see as another), for libsndfile and ReadAt alike.
    void Rename(int64_t offset, const char (&id)[5]);
    // The renamed chunks read as they are again.
    void ForgetRenames() { renamed.clear(); }
    // While on, a stream reads as though it ended with the bytes it keeps (a file reads
    // as it is). A header parser that goes looking for chunks past the audio then finds
    // the end there, as it would on a pipe, instead of reading the audio out of the
    // stream and losing all of it past the kept bytes when it seeks back to the start.
    void HoldToKept(bool on) { holdToKept = on; }
    // True once a seek or read reached back before the bytes a stream still holds.
    bool LostSeek() const { return lostSeek; }
    // The file's size, negative for a stream.
    int64_t Length() const { return length; }

private:
    static sf_count_t GetLength(void* user);
    static sf_count_t Seek(sf_count_t offset, int whence, void* user);
    static sf_count_t Read(void* data, sf_count_t count, void* user);
    static sf_count_t Tell(void* user);
    // ReadAt without the renamed chunks.
    int64_t ReadRaw(int64_t offset, void* data, int64_t count);
    // Reads the stream on until consumed reaches offset; false at its end.
    bool StreamTo(int64_t offset);

    int fd;
    int64_t length;
    int64_t base = 0;
    int64_t stop = -1;    // no end but the stream's
    int64_t position = 0; // relative to base
    int64_t consumed = 0; // a stream's bytes read so far
    std::vector<char> kept;
    struct Renamed {
        int64_t offset;
        char id[4];
    };
    std::vector<Renamed> renamed;
    bool lostSeek = false;
    bool inMemory = false; // a short stream, all of it in kept
    bool holdToKept = false;
};

#endif
