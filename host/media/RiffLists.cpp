#include "RiffLists.h"

#include "ByteOrder.h"
#include "ChunkScan.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Walks stop after this many chunks: a file of tiny chunks is no reason to read it all.
constexpr int kMaxChunks = 4096;

bool Printable(const unsigned char* id) {
    for (int i = 0; i < 4; i++)
        if (id[i] < 0x20 || id[i] > 0x7e)
            return false;
    return true;
}

// Whether the chunks from pos to listEnd are each named in printable characters and
// within it, and fill it: libsndfile reads a chunk header from the bytes left over
// after the last whole chunk, past the list's end.
bool ChunksFill(InputBytes& bytes, int64_t pos, int64_t listEnd) {
    for (int n = 0; pos + 8 <= listEnd; n++) {
        unsigned char chunk[8];
        if (n == kMaxChunks || bytes.ReadAt(pos, chunk, 8) != 8 || !Printable(chunk))
            return false;
        int64_t chunkSize = Le32(chunk + 4);
        if (pos + 8 + chunkSize > listEnd)
            return false;
        pos += 8 + chunkSize + (chunkSize & 1);
    }
    return pos >= listEnd;
}

// An INFO or adtl list at offset at with size bytes, each of its chunks named in
// printable characters and within the list, the list within the bytes there are.
bool Readable(InputBytes& bytes, int64_t at, int64_t size, int64_t end) {
    int64_t listEnd = at + 8 + size;
    unsigned char type[4];
    if (size < 4 || listEnd > end || bytes.ReadAt(at + 8, type, 4) != 4)
        return false;
    if (std::memcmp(type, "INFO", 4) != 0 && std::memcmp(type, "adtl", 4) != 0)
        return false;
    return ChunksFill(bytes, at + 12, listEnd);
}

// libsndfile also reads an INFO chunk outside a list, as the chunks of an INFO list
// with no type: one whose size passes the bytes there are keeps its parser counting
// to that size for hours, four bytes at a time.
bool ReadableInfo(InputBytes& bytes, int64_t at, int64_t size, int64_t end) {
    return at + 8 + size <= end && ChunksFill(bytes, at + 8, at + 8 + size);
}

} // namespace

int HideUnreadableLists(InputBytes& bytes) {
    // A stream's parser stops at the audio; within a file it reads the chunks after it too.
    int64_t end = bytes.Stream() ? InputBytes::kKept : bytes.Length();
    ChunkReader read = [&bytes](int64_t offset, void* into, int64_t count) {
        return bytes.ReadAt(offset, into, count);
    };
    ChunkList list =
        ScanChunks(read, {.end = end, .maxChunks = kMaxChunks, .stopAtAudio = bytes.Stream()});
    if (!list.wave || !list.RiffOrRf64())
        return 0;
    int renamed = 0;
    for (const ScannedChunk& chunk : list.chunks) {
        auto size = static_cast<int64_t>(chunk.size);
        if ((chunk.id == "LIST" && !Readable(bytes, chunk.header, size, end)) ||
            (chunk.id == "INFO" && !ReadableInfo(bytes, chunk.header, size, end))) {
            bytes.Rename(chunk.header, "JUNK");
            renamed++;
        }
    }
    int64_t at = list.stoppedAt;
    // libsndfile's parsers do not keep to the chunks: after a chunk they do not know they
    // look for the next one byte by byte. So every "LIST" among the header's bytes (up to
    // a stream's audio, the first MiB of a file) is checked as well.
    int64_t headerEnd =
        bytes.Stream() ? std::min(at, InputBytes::kKept) : std::min(end, InputBytes::kKept);
    if (headerEnd > 12) {
        std::vector<unsigned char> head(static_cast<size_t>(headerEnd));
        head.resize(static_cast<size_t>(bytes.ReadAt(0, head.data(), headerEnd)));
        static const unsigned char kList[] = {'L', 'I', 'S', 'T'};
        static const unsigned char kInfo[] = {'I', 'N', 'F', 'O'};
        int64_t within = bytes.Stream() ? headerEnd : end;
        for (auto found = head.begin() + 12;
             (found = std::search(found, head.end(), kList, kList + 4)) != head.end(); found++) {
            int64_t offset = found - head.begin();
            unsigned char size[4];
            if (bytes.ReadAt(offset + 4, size, 4) == 4 &&
                !Readable(bytes, offset, Le32(size), within)) {
                bytes.Rename(offset, "JUNK");
                renamed++;
            }
        }
        // An "INFO" that is a list's type (8 bytes after "LIST") is not a chunk.
        for (auto found = head.begin() + 12;
             (found = std::search(found, head.end(), kInfo, kInfo + 4)) != head.end(); found++) {
            int64_t offset = found - head.begin();
            unsigned char size[4];
            bool listType = std::equal(kList, kList + 4, found - 8);
            if (!listType && bytes.ReadAt(offset + 4, size, 4) == 4 &&
                !ReadableInfo(bytes, offset, Le32(size), within)) {
                bytes.Rename(offset, "JUNK");
                renamed++;
            }
        }
    }
    return renamed;
}
