// One walk over the top-level chunks of a RIFF, RF64, Wave64, AIFF or CAF header (and
// over the fixed header of a Sun/NeXT AU file): what kind of file it is, each chunk's
// id, offset and size, where its audio lies and how much of it the header claims, and
// the sizes an RF64 file's ds64 chunk gives. Every reader of such headers (the damaged
// stream check, the LIST guard, the long-WAV reader, the truncation check, the metadata
// copier) reads this list instead of walking the bytes again.
//
// The walk reads through a callback, so it serves an input's kept bytes and a file on
// a descriptor alike; every size is checked against the walk's end and the chunk
// count, so a hostile header yields a shorter list, never a read out of bounds.
#ifndef EQHOST_CHUNK_SCAN_H
#define EQHOST_CHUNK_SCAN_H

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

enum class ChunkKind { None, Riff, Rf64, W64, Aiff, Caf, Au };

struct ScannedChunk {
    // Four characters; a Wave64 chunk's FOURCC when its GUID's tail is one Wave64 uses
    // ("list" reads "LIST"), empty when it is not.
    std::string id;
    int64_t header = 0; // offset of the chunk's header
    int64_t body = 0;   // offset of its first byte of content
    // Its size: the header's field, an RF64 data chunk's from ds64 where that is given.
    uint64_t size = 0;
};

struct ChunkList {
    ChunkKind kind = ChunkKind::None;
    std::string magic;      // the first four bytes: "RIFF", "RF64", "BW64", "riff", "FORM" ...
    bool wave = false;      // a RIFF or RF64 form of type WAVE
    bool aiff = false;      // a FORM of type AIFF or AIFC
    bool bw64 = false;      // an RF64 file under the BW64 magic
    bool bigEndian = false; // sizes and samples: AIFF, CAF, AU under ".snd"
    bool ds64 = false;      // an RF64 file whose first chunk is ds64
    // The riff and data sizes of an RF64 file's leading ds64 chunk, or -1.
    int64_t ds64Riff = -1;
    int64_t ds64Data = -1;
    std::vector<ScannedChunk> chunks;
    // The first audio chunk (data, SSND): index into chunks, and its size field as
    // written (0xFFFFFFFF in an RF64 file points to ds64; AU's data size, which has no
    // chunk). -1 and 0 when none.
    int audio = -1;
    uint64_t audioField = 0;
    // The offset of the first byte of audio (past CAF's edit count and AIFF's offset and
    // block size) and the bytes of audio the header claims from there; -1 when there is
    // no audio chunk. The claim is -1 too where the header leaves the length open, as a
    // writer to a pipe does: a size of 0xFFFFFFFF (sox writes 0x7FFFF000), CAF's -1,
    // Wave64's sizes past what an offset can hold.
    int64_t audioStart = -1;
    int64_t audioBytes = -1;
    // Where the walk stopped: the header of the audio chunk when it stops there, else
    // the offset past the last chunk walked.
    int64_t stoppedAt = 0;
    // True when a chunk header could not be read whole: the bytes ended before the
    // walk's end or chunk count did.
    bool cutShort = false;
    // A RIFF or RF64 file (under the RF64 magic), whatever its form type.
    bool RiffOrRf64() const {
        return kind == ChunkKind::Riff || (kind == ChunkKind::Rf64 && !bw64);
    }
    // The magic identifiers, for code that matches them elsewhere in a header.
    static bool IsContainerMagic(const unsigned char* first4);
};

// The ids a WAV header is made of, for code that writes one: "RIFF", "WAVE", "fmt ",
// "data".
namespace RiffIds {
extern const char kRiff[5];
extern const char kWave[5];
extern const char kFormat[5];
extern const char kData[5];
} // namespace RiffIds

// Reads up to count bytes at an absolute offset; returns how many it read.
using ChunkReader = std::function<int64_t(int64_t offset, void* into, int64_t count)>;

struct ChunkScanLimits {
    int64_t end = std::numeric_limits<int64_t>::max(); // no chunk header from here on
    int maxChunks = std::numeric_limits<int>::max();
    bool stopAtAudio = false;
};

ChunkList ScanChunks(const ChunkReader& read, const ChunkScanLimits& limits);

#endif
