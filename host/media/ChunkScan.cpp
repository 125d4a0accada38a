#include "ChunkScan.h"

#include "ByteOrder.h"

#include <cstring>

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFULL;
// The 32-bit size sox leaves in a WAV header it writes to a pipe.
constexpr uint64_t kSoxOpen32 = 0x7FFFF000ULL;
// Sizes past this are no sizes a file can have: a mark of an open length, or damage.
constexpr uint64_t kMaxSize = static_cast<uint64_t>(INT64_MAX / 2);

// Wave64 names a chunk by a GUID: its FOURCC, then one of a few fixed tails.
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

bool Is(const unsigned char* bytes, const char* id) {
    return std::memcmp(bytes, id, 4) == 0;
}

void Classify(ChunkList& list, const unsigned char* head, int64_t got) {
    if (got < 12)
        return;
    list.magic.assign(reinterpret_cast<const char*>(head), 4);
    if (Is(head, RiffIds::kRiff) || Is(head, "RF64") || Is(head, "BW64")) {
        list.kind = Is(head, RiffIds::kRiff) ? ChunkKind::Riff : ChunkKind::Rf64;
        list.wave = Is(head + 8, RiffIds::kWave);
        list.bw64 = Is(head, "BW64");
    } else if (Is(head, "FORM")) {
        list.kind = ChunkKind::Aiff;
        list.aiff = Is(head + 8, "AIFF") || Is(head + 8, "AIFC");
        list.bigEndian = true;
    } else if (Is(head, "caff")) {
        list.kind = ChunkKind::Caf;
        list.bigEndian = true;
    } else if (Is(head, ".snd") || Is(head, "dns.")) {
        list.kind = ChunkKind::Au;
        list.bigEndian = Is(head, ".snd");
    } else if (got >= 40 && std::memcmp(head, kW64Riff, 16) == 0 &&
               std::memcmp(head + 24, kW64Wave, 16) == 0) {
        list.kind = ChunkKind::W64;
    }
}

// An AU file has no chunks: its header gives where the audio starts and its size.
void DescribeAu(ChunkList& list, const unsigned char* head) {
    uint32_t offset = list.bigEndian ? Be32(head + 4) : Le32(head + 4);
    uint32_t size = list.bigEndian ? Be32(head + 8) : Le32(head + 8);
    list.audioStart = offset;
    list.audioField = size;
    list.audioBytes = size == kMax32 ? -1 : static_cast<int64_t>(size);
}

// Where the audio of the audio chunk just walked starts and what it claims.
void DescribeAudio(ChunkList& list, const ChunkReader& read, const ScannedChunk& chunk,
                   uint64_t field) {
    int64_t skip = 0; // bytes of the chunk before its audio
    uint64_t size = chunk.size;
    bool open = false;
    switch (list.kind) {
    case ChunkKind::Riff:
    case ChunkKind::Rf64:
        // RF64's 0xFFFFFFFF points to the size in ds64, where there is one.
        open = field == kSoxOpen32 ||
               (field == kMax32 && (list.kind != ChunkKind::Rf64 || list.ds64Data < 0));
        break;
    case ChunkKind::Aiff: {
        unsigned char offset[4];
        skip = 8 + (read(chunk.body, offset, 4) == 4 ? Be32(offset) : 0);
        open = field == kMax32 || field == kSoxOpen32;
        break;
    }
    case ChunkKind::Caf:
        skip = 4; // the edit count
        break;
    case ChunkKind::W64:
    case ChunkKind::Au:
    case ChunkKind::None:
        break;
    }
    list.audioStart = chunk.body + skip;
    if (open || size > kMaxSize)
        list.audioBytes = -1;
    else
        list.audioBytes = static_cast<int64_t>(size) > skip ? static_cast<int64_t>(size) - skip : 0;
}

} // namespace

namespace RiffIds {
const char kRiff[5] = "RIFF";
const char kWave[5] = "WAVE";
const char kFormat[5] = "fmt ";
const char kData[5] = "data";
} // namespace RiffIds

bool ChunkList::IsContainerMagic(const unsigned char* first4) {
    for (const char* id : {RiffIds::kRiff, "RF64", "riff", "FORM", "caff"})
        if (Is(first4, id))
            return true;
    return false;
}

ChunkList ScanChunks(const ChunkReader& read, const ChunkScanLimits& limits) {
    ChunkList list;
    unsigned char head[40] = {};
    Classify(list, head, read(0, head, sizeof head));
    if (list.kind == ChunkKind::None)
        return list;
    if (list.kind == ChunkKind::Au) {
        DescribeAu(list, head);
        return list;
    }
    bool w64 = list.kind == ChunkKind::W64;
    bool caf = list.kind == ChunkKind::Caf;
    int64_t headerSize = w64 ? 24 : caf ? 12 : 8;
    int64_t at = w64 ? 40 : caf ? 8 : 12;
    for (int n = 0; n < limits.maxChunks && at <= limits.end - headerSize; n++) {
        unsigned char top[24];
        if (read(at, top, headerSize) != headerSize) {
            list.cutShort = true;
            break;
        }
        ScannedChunk chunk;
        chunk.id.assign(reinterpret_cast<const char*>(top), 4);
        chunk.header = at;
        chunk.body = at + headerSize;
        uint64_t field = 0;
        if (w64) {
            uint64_t whole = Le64(top + 16);
            if (whole < 24)
                break;
            chunk.size = whole - 24;
            bool known = std::memcmp(top + 4, kW64ChunkTail, 12) == 0 ||
                         std::memcmp(top + 4, kW64SndfileTail, 12) == 0 ||
                         std::memcmp(top + 4, kW64ListTail, 12) == 0;
            if (!known)
                chunk.id.clear();
            else if (chunk.id == "list")
                chunk.id = "LIST";
        } else if (caf) {
            // A signed size: -1 for a data chunk that runs to the end of the file.
            field = static_cast<uint64_t>(Be32(top + 4)) << 32 | Be32(top + 8);
            chunk.size = field;
        } else {
            field = list.bigEndian ? Be32(top + 4) : Le32(top + 4);
            chunk.size = field;
        }
        bool rf64 = list.kind == ChunkKind::Rf64;
        list.ds64 |= rf64 && n == 0 && chunk.id == "ds64";
        if (rf64 && n == 0 && chunk.id == "ds64" && chunk.size >= 16) {
            unsigned char sizes[16];
            if (read(chunk.body, sizes, 16) == 16) {
                // Sizes past what an offset can hold are damage, not sizes.
                if (Le64(sizes) < static_cast<uint64_t>(INT64_MAX / 2))
                    list.ds64Riff = static_cast<int64_t>(Le64(sizes));
                if (Le64(sizes + 8) < static_cast<uint64_t>(INT64_MAX / 2))
                    list.ds64Data = static_cast<int64_t>(Le64(sizes + 8));
            }
        }
        bool audio = chunk.id == (list.kind == ChunkKind::Aiff ? "SSND" : RiffIds::kData);
        if (audio && rf64 && field == kMax32 && list.ds64Data >= 0)
            chunk.size = static_cast<uint64_t>(list.ds64Data);
        list.chunks.push_back(chunk);
        if (audio && list.audio < 0) {
            list.audio = static_cast<int>(list.chunks.size()) - 1;
            list.audioField = w64 ? chunk.size : field;
            DescribeAudio(list, read, chunk, field);
            if (limits.stopAtAudio) {
                list.stoppedAt = at;
                return list;
            }
        }
        uint64_t step = static_cast<uint64_t>(headerSize) + chunk.size;
        if (w64)
            step += (8 - step % 8) % 8;
        else if (!caf)
            step += chunk.size & 1; // RIFF and AIFF chunks start on even offsets
        if (step > static_cast<uint64_t>(INT64_MAX - at)) {
            at = INT64_MAX;
            break;
        }
        at += static_cast<int64_t>(step);
    }
    list.stoppedAt = at;
    return list;
}
