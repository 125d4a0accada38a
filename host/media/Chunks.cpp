#include "Chunks.h"

#include "ByteOrder.h"
#include "HostError.h"

#include <sndfile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Bounds on what one input may make eqhost hold: a bext's coding history or an iXML
// document is a few KiB; a file that claims more is damaged or hostile.
constexpr uint64_t kMaxChunkBytes = 16 << 20;
constexpr uint64_t kMaxKeptBytes = 64 << 20;
constexpr int kMaxChunksWalked = 4096;
constexpr uint64_t kMax32 = 0xFFFFFFFFULL;

// Wave64 names a chunk by a GUID: its FOURCC, then one of two fixed tails.
const unsigned char kW64Riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                    0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
const unsigned char kW64Wave[16] = {'w',  'a',  'v',  'e',  0xF3, 0xAC, 0xD3, 0x11,
                                    0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const unsigned char kW64ChunkTail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1,
                                         0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const unsigned char kW64ListTail[12] = {0x2F, 0x91, 0xCF, 0x11, 0xA5, 0xD6,
                                        0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
// The tail libsndfile gives bext and levl chunks.
const unsigned char kW64SndfileTail[12] = {0xF3, 0xAC, 0xD3, 0xAA, 0xD1, 0x8C,
                                           0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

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

Layout LayoutOf(const unsigned char* head) {
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return Layout::Riff;
    if ((std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0) &&
        std::memcmp(head + 8, "WAVE", 4) == 0 && std::memcmp(head + 12, "ds64", 4) == 0)
        return Layout::Rf64;
    if (std::memcmp(head, kW64Riff, 16) == 0 && std::memcmp(head + 24, kW64Wave, 16) == 0)
        return Layout::W64;
    if (std::memcmp(head, "FORM", 4) == 0 &&
        (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
        return Layout::Aiff;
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

std::vector<Chunk> ReadKeptChunks(int fd) {
    std::vector<Chunk> chunks;
    uint64_t length = LengthOf(fd);
    unsigned char head[40];
    if (length < sizeof head || !ReadAt(fd, 0, head, sizeof head))
        return chunks;
    Layout layout = LayoutOf(head);
    if (layout == Layout::None)
        return chunks;
    // RF64's data chunk gives its size in the ds64 chunk that leads the file.
    uint64_t rf64Data = layout == Layout::Rf64 ? Le64(head + 28) : 0;
    uint64_t header = layout == Layout::W64 ? 24 : 8;
    uint64_t at = layout == Layout::W64 ? 40 : 12;
    uint64_t kept = 0;
    for (int walked = 0; walked < kMaxChunksWalked && at + header <= length; walked++) {
        unsigned char top[24];
        if (!ReadAt(fd, at, top, header))
            break;
        std::string id(reinterpret_cast<const char*>(top), 4);
        uint64_t size;
        if (layout == Layout::W64) {
            uint64_t whole = Le64(top + 16);
            if (whole < 24)
                break;
            size = whole - 24;
            bool known = std::memcmp(top + 4, kW64ChunkTail, 12) == 0 ||
                         std::memcmp(top + 4, kW64SndfileTail, 12) == 0 ||
                         std::memcmp(top + 4, kW64ListTail, 12) == 0;
            if (!known)
                id.clear();
            else if (id == "list")
                id = "LIST";
        } else {
            size = layout == Layout::Aiff ? Be32(top + 4) : Le32(top + 4);
            if (layout == Layout::Rf64 && id == "data" && size == kMax32)
                size = rf64Data;
        }
        uint64_t room = length - at - header;
        if (size > room)
            break; // cut short: a stream's "to the end", or damage
        bool adtl = id != "LIST" || size >= 4;
        if (adtl && id == "LIST") {
            unsigned char type[4];
            adtl = ReadAt(fd, at + header, type, 4) && std::memcmp(type, "adtl", 4) == 0;
        }
        if (Kept(layout, id) && adtl && size <= kMaxChunkBytes && kept + size <= kMaxKeptBytes) {
            Chunk chunk{id, std::vector<unsigned char>(static_cast<size_t>(size))};
            if (!ReadAt(fd, at + header, chunk.body.data(), chunk.body.size()))
                break;
            kept += size;
            chunks.push_back(std::move(chunk));
        }
        uint64_t next = header + size;
        next += layout == Layout::W64 ? (8 - next % 8) % 8 : (size & 1);
        if (next > length - at)
            break;
        at += next;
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
    unsigned char head[40];
    if (length < sizeof head || !ReadAt(fd, 0, head, sizeof head))
        return false;
    Layout layout = LayoutOf(head);
    // libsndfile's Wave64 reader takes a chunk after the audio for more audio.
    if (layout == Layout::None || layout == Layout::W64)
        return false;
    std::vector<unsigned char> bytes;
    // Every chunk starts on an even offset, a Wave64 one on a multiple of 8.
    uint64_t align = layout == Layout::W64 ? 8 : 2;
    bytes.resize(static_cast<size_t>((align - length % align) % align), 0);
    for (const Chunk& chunk : chunks) {
        uint64_t size = chunk.body.size();
        if (layout == Layout::W64) {
            bytes.insert(bytes.end(), chunk.id.begin(), chunk.id.end());
            const unsigned char* tail = chunk.id == "LIST" ? kW64ListTail : kW64ChunkTail;
            if (chunk.id == "LIST")
                std::memcpy(bytes.data() + bytes.size() - 4, "list", 4);
            bytes.insert(bytes.end(), tail, tail + 12);
            PutLe(bytes, 24 + size, 8);
        } else {
            bytes.insert(bytes.end(), chunk.id.begin(), chunk.id.end());
            if (layout == Layout::Aiff)
                PutBe32(bytes, static_cast<uint32_t>(size));
            else
                PutLe(bytes, size, 4);
        }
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
    case Layout::W64:
        WriteAt(fd, 16, Le(total, 8).data(), 8, name);
        break;
    case Layout::Aiff:
        PutBe32(size, static_cast<uint32_t>(total - 8));
        WriteAt(fd, 4, size.data(), 4, name);
        break;
    case Layout::None:
        break;
    }
    return true;
}
