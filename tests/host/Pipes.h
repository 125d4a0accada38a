// FIFOs and device nodes made by a test in its scratch folder, with a reader or a
// writer in a thread of their own that gives up after a deadline, so that a run that
// never opens its end cannot hang the test.
#ifndef TEST_HOST_PIPES_H
#define TEST_HOST_PIPES_H

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Makes a FIFO; false when it cannot.
bool MakeFifo(const std::string& path);
// As root: a character device node with the major and minor numbers of the machine's
// device of that name (e.g. "null", "full"); false otherwise.
bool MakeDeviceLike(const std::string& path, const std::string& device);

// Reads everything a writer puts into the FIFO, until the writer closes it.
class FifoReader {
public:
    // Opens at once (not waiting for a writer); with closeAfter > 0, closes its end
    // once it has read that many bytes, as a reader that goes away.
    explicit FifoReader(const std::string& path, size_t closeAfter = 0,
                        std::chrono::milliseconds deadline = std::chrono::seconds(60));
    ~FifoReader();
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Waits for the end; the bytes read.
    const std::vector<unsigned char>& Bytes();

private:
    std::vector<unsigned char> bytes;
    std::thread thread;
};

// Writes bytes into the FIFO once a reader has opened it, then closes it.
class FifoWriter {
public:
    FifoWriter(const std::string& path, std::vector<unsigned char> bytes,
               std::chrono::milliseconds deadline = std::chrono::seconds(60));
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    std::thread thread;
};

#endif
