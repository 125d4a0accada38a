// An input's bytes on small fixtures: a file read at any offset and through
// libsndfile's virtual I/O with a base and an end, chunks renamed, a short stream read
// whole, a long one kept for seeking back up to its first MiB and no further.

#include "InputBytes.h"
#include "TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Counting(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<unsigned char>(i % 251);
    return bytes;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}

Bytes At(InputBytes& in, int64_t offset, int64_t count) {
    Bytes got(static_cast<size_t>(count));
    got.resize(static_cast<size_t>(in.ReadAt(offset, got.data(), count)));
    return got;
}

// Reads count bytes from the position, as libsndfile does.
Bytes Next(InputBytes& in, int64_t count) {
    Bytes got(static_cast<size_t>(count));
    got.resize(static_cast<size_t>(InputBytes::Io()->read(got.data(), count, &in)));
    return got;
}

sf_count_t SeekTo(InputBytes& in, sf_count_t offset, int whence) {
    return InputBytes::Io()->seek(offset, whence, &in);
}

// A file holding bytes, open for reading.
class OpenFile {
public:
    explicit OpenFile(const Bytes& bytes) {
        WriteFileBytes(dir.File("in"), bytes);
        fd = open(dir.File("in").c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~OpenFile() { close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd = -1;

private:
    TempDir dir;
};

// A pipe that a thread of its own fills with bytes; what the reader leaves is drained
// at the end, so that the writer never meets a closed pipe.
class FilledPipe {
public:
    explicit FilledPipe(const Bytes& bytes) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        fd = ends[0];
        writer = std::thread([&bytes, out = ends[1]] {
            for (size_t at = 0; at < bytes.size();) {
                ssize_t put = write(out, bytes.data() + at, bytes.size() - at);
                if (put <= 0)
                    break;
                at += static_cast<size_t>(put);
            }
            close(out);
        });
    }
    ~FilledPipe() {
        char scratch[1 << 14];
        while (read(fd, scratch, sizeof scratch) > 0) {
        }
        writer.join();
        close(fd);
    }
    FilledPipe(const FilledPipe&) = delete;
    FilledPipe& operator=(const FilledPipe&) = delete;
    int fd = -1;

private:
    std::thread writer;
};

} // namespace

TEST(InputBytesTest, AFileReadsAtAnyOffsetAndThroughABaseAndAnEnd) {
    Bytes bytes = Counting(100);
    OpenFile file(bytes);
    InputBytes in(file.fd, 100);
    EXPECT_FALSE(in.Stream());
    EXPECT_EQ(At(in, 90, 20), Slice(bytes, 90, 10)); // fewer at the end
    EXPECT_TRUE(At(in, 100, 4).empty());
    EXPECT_EQ(InputBytes::Io()->get_filelen(&in), 100);

    // From a base on, the bytes look like a file of their own.
    in.SetBase(10);
    EXPECT_EQ(InputBytes::Io()->get_filelen(&in), 90);
    EXPECT_EQ(SeekTo(in, -5, SEEK_END), 85);
    EXPECT_EQ(Next(in, 10), Slice(bytes, 95, 5));
    EXPECT_EQ(InputBytes::Io()->tell(&in), 90);
    EXPECT_EQ(SeekTo(in, -1, SEEK_SET), -1);

    // An end stops reading as the end of the file would.
    in.SetEnd(50);
    EXPECT_EQ(SeekTo(in, 30, SEEK_SET), 30);
    EXPECT_EQ(Next(in, 20), Slice(bytes, 40, 10));
    EXPECT_TRUE(Next(in, 20).empty());
    EXPECT_FALSE(in.LostSeek());
}

TEST(InputBytesTest, ARenamedChunkReadsAsItsNewNameUntilTheRenamesAreForgotten) {
    Bytes bytes = Counting(64);
    OpenFile file(bytes);
    InputBytes in(file.fd, 64);
    in.Rename(20, "JUNK");
    Bytes renamed = bytes;
    std::copy_n("JUNK", 4, renamed.begin() + 20);
    EXPECT_EQ(At(in, 0, 64), renamed);
    EXPECT_EQ(At(in, 22, 4), Slice(renamed, 22, 4)); // a read that starts inside the name
    EXPECT_EQ(At(in, 18, 3), Slice(renamed, 18, 3)); // and one that ends inside it
    EXPECT_EQ(SeekTo(in, 16, SEEK_SET), 16);
    EXPECT_EQ(Next(in, 8), Slice(renamed, 16, 8)); // libsndfile sees the new name too
    in.ForgetRenames();
    EXPECT_EQ(At(in, 0, 64), bytes);
}

TEST(InputBytesTest, AShortStreamIsReadWholeAndBecomesAFile) {
    Bytes bytes = Counting(1000);
    FilledPipe pipe(bytes);
    InputBytes in(pipe.fd, -1);
    ASSERT_TRUE(in.Stream());
    EXPECT_TRUE(in.KeepWholeIfShort(1 << 16));
    EXPECT_FALSE(in.Stream());
    EXPECT_EQ(in.Length(), 1000);
    EXPECT_EQ(InputBytes::Io()->get_filelen(&in), 1000);
    EXPECT_EQ(At(in, 990, 100), Slice(bytes, 990, 10));
    EXPECT_EQ(At(in, 0, 1000), bytes);
    EXPECT_EQ(SeekTo(in, -10, SEEK_END), 990);
}

TEST(InputBytesTest, ALongStreamSeeksBackWithinItsFirstMiBOnly) {
    constexpr int64_t kKept = InputBytes::kKept;
    Bytes bytes = Counting(static_cast<size_t>(2 * kKept + 4096));
    FilledPipe pipe(bytes);
    InputBytes in(pipe.fd, -1);
    EXPECT_FALSE(in.KeepWholeIfShort(1 << 16));
    EXPECT_TRUE(in.Stream());
    EXPECT_EQ(InputBytes::Io()->get_filelen(&in), SF_COUNT_MAX); // as long as it goes
    EXPECT_EQ(SeekTo(in, 0, SEEK_END), -1);

    EXPECT_EQ(At(in, 100, 16), Slice(bytes, 100, 16));
    // A read forward drops the bytes between; the kept ones still read back.
    EXPECT_EQ(At(in, kKept + 1000, 16), Slice(bytes, static_cast<size_t>(kKept + 1000), 16));
    EXPECT_EQ(At(in, kKept - 8, 8), Slice(bytes, static_cast<size_t>(kKept - 8), 8));
    EXPECT_FALSE(in.LostSeek());

    // While held to the kept bytes, the stream ends with them.
    in.HoldToKept(true);
    EXPECT_EQ(SeekTo(in, kKept - 8, SEEK_SET), kKept - 8);
    EXPECT_EQ(Next(in, 16), Slice(bytes, static_cast<size_t>(kKept - 8), 8));
    in.HoldToKept(false);

    // Back to bytes that went by past the first MiB: lost, and said so.
    EXPECT_TRUE(At(in, kKept + 500, 16).empty());
    EXPECT_TRUE(in.LostSeek());
    EXPECT_EQ(SeekTo(in, kKept + 500, SEEK_SET), -1);
}
