#include "ChunkScan.h"

#include "ByteOrder.h"

#include <cstring>

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFULL;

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
    if (Is(head, "RIFF") || Is(head, "RF64") || Is(head, "BW64")) {
        list.kind = Is(head, "RIFF") ? ChunkKind::Riff : ChunkKind::Rf64;
        list.wave = Is(head + 8, "WAVE");
        list.bw64 = Is(head, "BW64");
    } else if (Is(head, "FORM")) {
        list.kind = ChunkKind::Aiff;
        list.aiff = Is(head + 8, "AIFF") || Is(head + 8, "AIFC");
    } else if (got >= 40 && std::memcmp(head, kW64Riff, 16) == 0 &&
               std::memcmp(head + 24, kW64Wave, 16) == 0) {
        list.kind = ChunkKind::W64;
    }
}

} // namespace

bool ChunkList::IsContainerMagic(const unsigned char* first4) {
    for (const char* id : {"RIFF", "RF64", "riff", "FORM", "caff"})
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
    bool w64 = list.kind == ChunkKind::W64;
    bool bigEndian = list.kind == ChunkKind::Aiff;
    int64_t headerSize = w64 ? 24 : 8;
    int64_t at = w64 ? 40 : 12;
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
        } else {
            field = bigEndian ? Be32(top + 4) : Le32(top + 4);
            chunk.size = field;
        }
        bool rf64 = list.kind == ChunkKind::Rf64;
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
        bool audio = chunk.id == (bigEndian ? "SSND" : "data");
        if (audio && rf64 && field == kMax32 && list.ds64Data >= 0)
            chunk.size = static_cast<uint64_t>(list.ds64Data);
        list.chunks.push_back(chunk);
        if (audio && list.audio < 0) {
            list.audio = static_cast<int>(list.chunks.size()) - 1;
            list.audioField = w64 ? chunk.size : field;
            if (limits.stopAtAudio) {
                list.stoppedAt = at;
                return list;
            }
        }
        uint64_t step = static_cast<uint64_t>(headerSize) + chunk.size;
        step += w64 ? (8 - step % 8) % 8 : (chunk.size & 1);
        if (step > static_cast<uint64_t>(INT64_MAX - at)) {
            at = INT64_MAX;
            break;
        }
        at += static_cast<int64_t>(step);
    }
    list.stoppedAt = at;
    return list;
}
