/*
 * Creates named pipes and device nodes for a test and plays the other end of a pipe from a
 * background thread. The reader and the writer start their thread in the constructor and join it
 * in the destructor; the reader's bytes belong to its thread until Bytes has joined it. The reader
 * checks its deadline between polls, the writer while it waits for a reader to open the pipe.
 */
#include "Pipes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

bool MakeFifo(const std::string& path) {
    return mkfifo(path.c_str(), 0666) == 0;
}

bool MakeDeviceLike(const std::string& path, const std::string& device) {
    struct stat st;
    if (geteuid() != 0 || stat(("/dev/" + device).c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // st_rdev is the device the node stands for; st_dev would be the file system holding /dev.
    return mknod(path.c_str(), S_IFCHR | 0666, st.st_rdev) == 0;
}

FifoReader::FifoReader(const std::string& path, size_t closeAfter,
                       std::chrono::milliseconds deadline) {
    // Opened without waiting; poll then waits for data, or for the hang-up once a
    // writer has come and gone.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread = std::thread([this, fd, closeAfter, deadline] {
        if (fd < 0)
            return;
        auto end = std::chrono::steady_clock::now() + deadline;
        unsigned char chunk[65536];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p = {fd, POLLIN, 0};
            // Waits at most 50 ms at a time, so that the loop gets back to the deadline when
            // nothing arrives.
            if (poll(&p, 1, 50) <= 0)
                continue;
            ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EAGAIN)
                continue;
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
            // Checked after a whole chunk, so bytes can exceed closeAfter: with 1000 asked for and
            // 4096 read at once, all 4096 stay.
            if (closeAfter > 0 && bytes.size() >= closeAfter)
                break;
        }
        close(fd);
    });
}

FifoReader::~FifoReader() {
    if (thread.joinable())
        thread.join();
}

const std::vector<unsigned char>& FifoReader::Bytes() {
    if (thread.joinable())
        thread.join();
    return bytes;
}

FifoWriter::FifoWriter(const std::string& path, std::vector<unsigned char> data,
                       std::chrono::milliseconds deadline) {
    std::signal(SIGPIPE, SIG_IGN); // a reader that goes away fails the write instead
    thread = std::thread([path, data = std::move(data), deadline] {
        auto end = std::chrono::steady_clock::now() + deadline;
        int fd = -1;
        // Without a reader, a non-blocking open fails with ENXIO: try until one comes.
        while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < end)
            usleep(2000);
        if (fd < 0)
            return;
        // Clears O_NONBLOCK: a full pipe then makes write wait for room instead of failing with
        // EAGAIN, which the loop would take for the end.
        fcntl(fd, F_SETFL, 0);
        size_t at = 0;
        while (at < data.size()) {
            ssize_t put = write(fd, data.data() + at, data.size() - at);
            if (put <= 0)
                break;
            at += static_cast<size_t>(put);
        }
        close(fd);
    });
}

FifoWriter::~FifoWriter() {
    if (thread.joinable())
        thread.join();
}
