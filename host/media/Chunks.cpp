#include "Chunks.h"

#include "ByteOrder.h"
#include "ChunkScan.h"
#include "HostError.h"

#include <sndfile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Bounds on what one input may make eqhost hold: a bext's coding history or an iXML
// document is a few KiB; a file that claims more is damaged or hostile.
constexpr uint64_t kMaxChunkBytes = 16 << 20;
constexpr uint64_t kMaxKeptBytes = 64 << 20;
constexpr int kMaxChunksWalked = 4096;
constexpr uint64_t kMax32 = 0xFFFFFFFFULL;

enum class Layout { None, Riff, Rf64, W64, Aiff };

bool ReadAt(int fd, uint64_t at, void* into, size_t size) {
    auto* bytes = static_cast<unsigned char*>(into);
    while (size > 0) {
        ssize_t got = pread(fd, bytes, size, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
        at += static_cast<uint64_t>(got);
    }
    return true;
}

void WriteAt(int fd, uint64_t at, const void* from, size_t size, const std::string& name) {
    const auto* bytes = static_cast<const unsigned char*>(from);
    while (size > 0) {
        ssize_t put = pwrite(fd, bytes, size, static_cast<off_t>(at));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw HostError(name + ": cannot write: " + std::strerror(put < 0 ? errno : EIO));
        bytes += put;
        size -= static_cast<size_t>(put);
        at += static_cast<uint64_t>(put);
    }
}

// The length of a regular file, or 0.
uint64_t LengthOf(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

// The header of the file on fd of length bytes, walked by the chunk scanner.
ChunkList ScanFile(int fd, uint64_t length, int maxChunks) {
    ChunkReader read = [fd](int64_t offset, void* into, int64_t count) -> int64_t {
        return ReadAt(fd, static_cast<uint64_t>(offset), into, static_cast<size_t>(count)) ? count
                                                                                           : 0;
    };
    return ScanChunks(read, {.end = static_cast<int64_t>(std::min<uint64_t>(length, INT64_MAX)),
                             .maxChunks = maxChunks});
}

// The file's layout: a WAVE form, RF64's led by its ds64 chunk, an AIFF or AIFC form.
Layout LayoutOf(const ChunkList& list) {
    switch (list.kind) {
    case ChunkKind::Riff:
        return list.wave ? Layout::Riff : Layout::None;
    case ChunkKind::Rf64:
        return list.wave && list.ds64 ? Layout::Rf64 : Layout::None;
    case ChunkKind::W64:
        return Layout::W64;
    case ChunkKind::Aiff:
        return list.aiff ? Layout::Aiff : Layout::None;
    case ChunkKind::Caf:
    case ChunkKind::Au:
    case ChunkKind::None:
        break;
    }
    return Layout::None;
}

bool Kept(Layout layout, const std::string& id) {
    if (layout == Layout::Aiff)
        return id == "MARK" || id == "COMT" || id == "INST";
    return id == "bext" || id == "iXML" || id == "cue " || id == "LIST";
}

void PutLe(std::vector<unsigned char>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PutBe32(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 3; i >= 0; i--)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::vector<unsigned char> Le(uint64_t value, int bytes) {
    std::vector<unsigned char> out;
    PutLe(out, value, bytes);
    return out;
}

} // namespace

ChunkFamily FamilyOf(int container) {
    switch (container) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
        return ChunkFamily::Riff;
    case SF_FORMAT_AIFF:
        return ChunkFamily::Aiff;
    default:
        return ChunkFamily::None;
    }
}

namespace {

// An adtl list whose body holds only the associated-data chunks (labl, note, ltxt, file),
// each within it. Another chunk inside, a "data" one for instance, would be taken for
// the file's own by libsndfile once the list is written after the audio, and the output
// could not be read again: such a list is not kept.
bool WellFormedAdtl(const std::vector<unsigned char>& body) {
    size_t pos = 4;
    while (pos + 8 <= body.size()) {
        const unsigned char* id = body.data() + pos;
        bool known = std::memcmp(id, "labl", 4) == 0 || std::memcmp(id, "note", 4) == 0 ||
                     std::memcmp(id, "ltxt", 4) == 0 || std::memcmp(id, "file", 4) == 0;
        uint64_t size = Le32(id + 4);
        if (!known || size > body.size() - pos - 8)
            return false;
        pos += 8 + static_cast<size_t>(size + (size & 1));
    }
    return pos >= body.size();
}

} // namespace

std::vector<Chunk> ReadKeptChunks(int fd) {
    std::vector<Chunk> chunks;
    uint64_t length = LengthOf(fd);
    if (length < 40)
        return chunks;
    ChunkList list = ScanFile(fd, length, kMaxChunksWalked);
    Layout layout = LayoutOf(list);
    if (layout == Layout::None)
        return chunks;
    uint64_t kept = 0;
    for (const ScannedChunk& scanned : list.chunks) {
        const std::string& id = scanned.id;
        uint64_t body = static_cast<uint64_t>(scanned.body);
        uint64_t size = scanned.size;
        if (body > length || size > length - body)
            break; // cut short: a stream's "to the end", or damage
        bool adtl = id != "LIST" || size >= 4;
        if (adtl && id == "LIST") {
            unsigned char type[4];
            adtl = ReadAt(fd, body, type, 4) && std::memcmp(type, "adtl", 4) == 0;
        }
        if (Kept(layout, id) && adtl && size <= kMaxChunkBytes && kept + size <= kMaxKeptBytes) {
            Chunk chunk{id, std::vector<unsigned char>(static_cast<size_t>(size))};
            if (!ReadAt(fd, body, chunk.body.data(), chunk.body.size()))
                break;
            if (id == "LIST" && !WellFormedAdtl(chunk.body))
                continue;
            kept += size;
            chunks.push_back(std::move(chunk));
        }
    }
    return chunks;
}

std::string ChunkDescription(const Chunk& chunk) {
    if (chunk.id == "bext")
        return "bext (broadcast description, originator, time reference)";
    if (chunk.id == "cue ")
        return "cue points";
    if (chunk.id == "LIST")
        return "markers (LIST adtl)";
    if (chunk.id == "MARK")
        return "markers (MARK)";
    if (chunk.id == "COMT")
        return "comments (COMT)";
    if (chunk.id == "INST")
        return "instrument (INST)";
    return chunk.id;
}

bool AppendChunks(int fd, const std::vector<Chunk>& chunks, const std::string& name) {
    if (chunks.empty())
        return true;
    uint64_t length = LengthOf(fd);
    if (length < 40)
        return false;
    Layout layout = LayoutOf(ScanFile(fd, length, 1));
    // libsndfile's Wave64 reader takes a chunk after the audio for more audio.
    if (layout == Layout::None || layout == Layout::W64)
        return false;
    std::vector<unsigned char> bytes;
    // Every chunk starts on an even offset.
    uint64_t align = 2;
    bytes.resize(static_cast<size_t>((align - length % align) % align), 0);
    for (const Chunk& chunk : chunks) {
        uint64_t size = chunk.body.size();
        bytes.insert(bytes.end(), chunk.id.begin(), chunk.id.end());
        if (layout == Layout::Aiff)
            PutBe32(bytes, static_cast<uint32_t>(size));
        else
            PutLe(bytes, size, 4);
        bytes.insert(bytes.end(), chunk.body.begin(), chunk.body.end());
        bytes.resize(bytes.size() + static_cast<size_t>((align - bytes.size() % align) % align), 0);
    }
    uint64_t total = length + bytes.size();
    if ((layout == Layout::Riff || layout == Layout::Aiff) && total - 8 > kMax32)
        return false;
    WriteAt(fd, length, bytes.data(), bytes.size(), name);
    std::vector<unsigned char> size;
    switch (layout) {
    case Layout::Riff:
        WriteAt(fd, 4, Le(total - 8, 4).data(), 4, name);
        break;
    case Layout::Rf64:
        WriteAt(fd, 20, Le(total - 8, 8).data(), 8, name);
        break;
    case Layout::Aiff:
        PutBe32(size, static_cast<uint32_t>(total - 8));
        WriteAt(fd, 4, size.data(), 4, name);
        break;
    case Layout::W64:
    case Layout::None:
        break;
    }
    return true;
}
