/*
 * Serves libsndfile's file callbacks with plain system calls on one descriptor and remembers the
 * errno of the first failed write. Io gives the callback table shared by all sinks; the FdSink
 * comes back as the self pointer, so it must stay at its address while the file is open. Only
 * Write records an error: a failed seek, read or length shows just in its return value. ErrorText
 * words the failure later, going through /proc to name a full file system.
 */
#include "FdSink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The folder a file system is mounted on that holds the open file fd: the last of the
// file's folders, walking up, on the same device. Empty where fd has no path left.
std::string MountPointOf(int fd) {
    struct stat file;
    if (fstat(fd, &file) != 0)
        return {};
    char link[PATH_MAX];
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminator, so the size it returns bounds the string below. A pipe's target
    // looks like pipe:[123], without the leading slash, and has no folder.
    ssize_t size = readlink(self.c_str(), link, sizeof link - 1);
    if (size <= 0 || link[0] != '/')
        return {};
    // An unnamed or removed file: "/tmp/#1234 (deleted)"; its folder still tells.
    fs::path at = fs::path(std::string(link, static_cast<size_t>(size))).parent_path();
    struct stat st;
    if (stat(at.c_str(), &st) != 0 || st.st_dev != file.st_dev)
        return {};
    // For /media/music/a/x.flac, with /media on another device, at moves from /media/music/a to
    // /media/music and stops there. The root has no relative path, which ends the loop too.
    while (at.has_relative_path()) {
        fs::path up = at.parent_path();
        if (stat(up.c_str(), &st) != 0 || st.st_dev != file.st_dev)
            break;
        at = up;
    }
    return at.string();
}

} // namespace

std::string WriteFailureText(int error, int fd) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (error != ENOSPC && error != EDQUOT)
        return text;
    std::string disk = MountPointOf(fd);
    if (disk.empty())
        return text;
    return text + (error == ENOSPC ? " (the file system at " + disk + " is full)"
                                   : " (on the file system at " + disk + ")");
}

SF_VIRTUAL_IO* FdSink::Io() {
    // Filled by position, so the order must be that of SF_VIRTUAL_IO's members.
    static SF_VIRTUAL_IO io = {Length, Seek, Read, Write, Tell};
    return &io;
}

std::string FdSink::ErrorText() const {
    return WriteFailureText(error, fd);
}

sf_count_t FdSink::Length(void* self) {
    struct stat st;
    return fstat(static_cast<FdSink*>(self)->fd, &st) == 0 ? st.st_size : -1;
}

sf_count_t FdSink::Seek(sf_count_t offset, int whence, void* self) {
    return lseek(static_cast<FdSink*>(self)->fd, offset, whence);
}

sf_count_t FdSink::Read(void* bytes, sf_count_t count, void* self) {
    auto* sink = static_cast<FdSink*>(self);
    sf_count_t total = 0;
    while (total < count) {
        ssize_t got =
            read(sink->fd, static_cast<char*>(bytes) + total, static_cast<size_t>(count - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

sf_count_t FdSink::Write(const void* bytes, sf_count_t count, void* self) {
    auto* sink = static_cast<FdSink*>(self);
    sf_count_t total = 0;
    // One write may take only part of the bytes: if 1000 of 4096 go out, the next turn offers the
    // other 3096. An interruption by a signal is retried and not recorded.
    while (total < count) {
        ssize_t put = write(sink->fd, static_cast<const char*>(bytes) + total,
                            static_cast<size_t>(count - total));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (!sink->error)
                sink->error = put < 0 ? errno : EIO;
            break;
        }
        total += put;
    }
    return total;
}

sf_count_t FdSink::Tell(void* self) {
    return lseek(static_cast<FdSink*>(self)->fd, 0, SEEK_CUR);
}
