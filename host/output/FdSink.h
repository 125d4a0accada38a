// An output file descriptor as libsndfile's virtual I/O, so that eqhost sees every
// write that did not go through. libsndfile's MP3 and Opus writers drop the result of
// their own writes (a full disk then gives a short file and no error), and its Ogg
// writer reports a failed write as an error number it has no text for; here the first
// failure is kept, with its errno, for the writer to report.
#ifndef EQHOST_FD_SINK_H
#define EQHOST_FD_SINK_H

#include <sndfile.h>

#include <string>

class FdSink {
public:
    // Writes into fd at its current offset; fd stays open and is the caller's.
    explicit FdSink(int out) : fd(out) {}

    // The callbacks; their user data is the FdSink.
    static SF_VIRTUAL_IO* Io();

    // 0 while every write went through; else the errno of the first that did not
    // (EIO for a write that took no byte and gave no reason).
    int Error() const { return error; }
    // "no space left on device (the file system at /media/music is full)" and the like:
    // the first failure in eqhost's words, naming the disk where it was full.
    std::string ErrorText() const;

private:
    int fd;
    int error = 0;

    static sf_count_t Length(void* self);
    static sf_count_t Seek(sf_count_t offset, int whence, void* self);
    static sf_count_t Read(void* bytes, sf_count_t count, void* self);
    static sf_count_t Write(const void* bytes, sf_count_t count, void* self);
    static sf_count_t Tell(void* self);
};

// The text of a failed write of fd: strerror's, small first letter, and, for a full
// disk or an exceeded quota, the file system fd lies on.
std::string WriteFailureText(int error, int fd);

#endif
