// The walk over RIFF, RF64, Wave64 and AIFF headers, on small byte fixtures.

#include "ChunkScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Appends exactly four bytes without the string's terminator, so id must hold at least four
// characters; shorter names carry their space, as "fmt " does.
void Put(Bytes& out, const char* id) {
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<unsigned char>(id[i]));
}

// Lowest byte first: Le(b, 28, 4) appends 28, 0, 0, 0. The value is 64 bits wide, so bytes may be
// at most 8; a longer count would shift past the type's width.
void Le(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Highest byte first, by counting the shift down: 18 becomes 0, 0, 0, 18.
void Be32(Bytes& out, uint32_t value) {
    for (int i = 3; i >= 0; i--)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A chunk with size field and body bytes of content (padded to even).
void Chunk(Bytes& out, const char* id, uint32_t field, size_t body, bool big = false) {
    Put(out, id);
    if (big)
        Be32(out, field);
    else
        Le(out, field, 4);
    // The real length comes from body alone, never from field, so a test can write a size that
    // disagrees with the bytes behind it. An odd body gains one zero byte: 5 bytes take up 6.
    out.resize(out.size() + body + (body & 1), 0);
}

// An RF64 header and its ds64 chunk, with the RIFF and data sizes the ds64 chunk gives.
void Rf64Head(Bytes& out, uint64_t riffSize, uint64_t dataSize) {
    Put(out, "RF64");
    // The 32-bit size is filled with ones because the real one stands in the ds64 chunk below.
    Le(out, 0xFFFFFFFF, 4);
    Put(out, "WAVE");
    Put(out, "ds64");
    // 28 is the sum of the fields that follow: 8 + 8 + 8 + 4. With the 12-byte file header and the
    // chunk's own 8 bytes, the next chunk starts at 48.
    Le(out, 28, 4);
    Le(out, riffSize, 8);
    Le(out, dataSize, 8);
    Le(out, 0, 8); // sample count
    Le(out, 0, 4); // table length
}

// The reader keeps a reference to bytes, not a copy, so they must outlive it. A temporary passed
// here lasts only to the end of the full expression, which is enough when ScanChunks is called in
// that same expression.
ChunkReader Over(const Bytes& bytes) {
    return [&bytes](int64_t offset, void* into, int64_t count) -> int64_t {
        // At or past the end nothing is read and 0 comes back; a read that crosses the end is
        // shortened to the bytes left. That is how the fixtures show the walk where a file ends.
        if (offset < 0 || offset >= static_cast<int64_t>(bytes.size()))
            return 0;
        int64_t n = std::min<int64_t>(count, static_cast<int64_t>(bytes.size()) - offset);
        std::memcpy(into, bytes.data() + offset, static_cast<size_t>(n));
        return n;
    };
}

// Joins the ids with commas so that one string comparison checks both the chunks and their order.
// A chunk with an empty id in the middle shows up as two commas in a row.
std::string Ids(const ChunkList& list) {
    std::string ids;
    for (const ScannedChunk& chunk : list.chunks)
        ids += (ids.empty() ? "" : ",") + chunk.id;
    return ids;
}

// Chunk headers stand at 12 (fmt), 36 (LIST), 50 (data) and 66 (cue), and the whole is 78 bytes
// long. The offsets in the tests below, such as 50 and 54, rest on this layout, so a change here
// moves them all. The RIFF size stays 0, and the walk is still expected to find all four chunks.
Bytes Wav() {
    Bytes b;
    Put(b, "RIFF");
    Le(b, 0, 4);
    Put(b, "WAVE");
    Chunk(b, "fmt ", 16, 16);
    Chunk(b, "LIST", 5, 5); // odd: padded
    Chunk(b, "data", 8, 8);
    Chunk(b, "cue ", 4, 4);
    return b;
}

} // namespace

TEST(ChunkScanTest, WalksAWavFileIntoItsChunks) {
    Bytes b = Wav();
    ChunkList list = ScanChunks(Over(b), {});
    EXPECT_EQ(list.kind, ChunkKind::Riff);
    EXPECT_TRUE(list.wave);
    EXPECT_EQ(Ids(list), "fmt ,LIST,data,cue ");
    // An index into chunks, not an offset. It is asserted so that the lines below don't index a
    // list that came out too short.
    ASSERT_EQ(list.audio, 2);
    EXPECT_EQ(list.chunks[1].header, 36);
    // The size is the 5 bytes the header gives, without the padding; the padding counts only in
    // where the next chunk starts, 36 + 8 + 6 = 50.
    EXPECT_EQ(list.chunks[1].size, 5u);
    EXPECT_EQ(list.chunks[2].header, 36 + 8 + 6);
    EXPECT_EQ(list.chunks[2].body, 36 + 8 + 6 + 8);
    EXPECT_EQ(list.audioField, 8u);
    EXPECT_EQ(list.stoppedAt, static_cast<int64_t>(b.size()));
    EXPECT_TRUE(list.cutShort); // the bytes ended before the walk's end did
    EXPECT_FALSE(ScanChunks(Over(b), {.end = static_cast<int64_t>(b.size())}).cutShort);

    ChunkList toAudio = ScanChunks(Over(b), {.stopAtAudio = true});
    EXPECT_EQ(Ids(toAudio), "fmt ,LIST,data");
    // The walk stops on the data chunk's header at 50, not behind its body, though the chunk is
    // already in the list.
    EXPECT_EQ(toAudio.stoppedAt, 50);
}

TEST(ChunkScanTest, KeepsToItsEndAndChunkCount) {
    Bytes b = Wav();
    // The data header takes bytes 50 to 57. An end of 57 cuts off its last byte and the chunk is
    // left out; an end of 58 just holds the header, and the chunk is listed though its body lies
    // beyond.
    EXPECT_EQ(Ids(ScanChunks(Over(b), {.end = 50 + 7})), "fmt ,LIST");
    EXPECT_EQ(Ids(ScanChunks(Over(b), {.end = 50 + 8})), "fmt ,LIST,data");
    EXPECT_EQ(Ids(ScanChunks(Over(b), {.maxChunks = 1})), "fmt ");
    // Bytes that end inside a chunk's header.
    b.resize(50 + 5);
    // Five of the header's eight bytes are left, so the chunk isn't listed and the walk stays at
    // its start, 50.
    ChunkList cut = ScanChunks(Over(b), {});
    EXPECT_EQ(Ids(cut), "fmt ,LIST");
    EXPECT_TRUE(cut.cutShort);
    EXPECT_EQ(cut.stoppedAt, 50);
}

TEST(ChunkScanTest, TakesAnRf64DataSizeFromDs64) {
    Bytes b;
    Rf64Head(b, 1000, 12);
    Chunk(b, "fmt ", 16, 16);
    Chunk(b, "data", 0xFFFFFFFF, 12);
    Chunk(b, "LIST", 4, 4);
    ChunkList list = ScanChunks(Over(b), {});
    EXPECT_EQ(list.kind, ChunkKind::Rf64);
    EXPECT_TRUE(list.RiffOrRf64());
    EXPECT_EQ(list.ds64Riff, 1000);
    EXPECT_EQ(list.ds64Data, 12);
    // LIST is found only if the walk steps over the data chunk by the 12 bytes from ds64; a step
    // of 0xFFFFFFFF would land far past the end.
    EXPECT_EQ(Ids(list), "ds64,fmt ,data,LIST");
    ASSERT_EQ(list.audio, 2);
    EXPECT_EQ(list.chunks[2].size, 12u);
    // audioField keeps the raw 32-bit field even where the chunk's size was replaced by the one
    // from ds64.
    EXPECT_EQ(list.audioField, 0xFFFFFFFFu);
    // Only the magic changes. BW64 is walked as the same kind, but RiffOrRf64 tells the two apart.
    std::memcpy(b.data(), "BW64", 4);
    ChunkList bw64 = ScanChunks(Over(b), {});
    EXPECT_EQ(bw64.kind, ChunkKind::Rf64);
    EXPECT_FALSE(bw64.RiffOrRf64());
}

TEST(ChunkScanTest, WalksAiffWithBigEndianSizes) {
    Bytes b;
    Put(b, "FORM");
    Be32(b, 0);
    Put(b, "AIFF");
    Chunk(b, "COMM", 18, 18, true);
    Chunk(b, "MARK", 3, 3, true);
    Chunk(b, "SSND", 8, 8, true);
    ChunkList list = ScanChunks(Over(b), {});
    EXPECT_EQ(list.kind, ChunkKind::Aiff);
    EXPECT_TRUE(list.aiff);
    EXPECT_EQ(Ids(list), "COMM,MARK,SSND");
    EXPECT_EQ(list.audio, 2);
    // The 12-byte file header, COMM with 8 + 18 bytes, then MARK with 8 + 3 and one of padding put
    // SSND at 50.
    EXPECT_EQ(list.chunks[2].header, 12 + 26 + 12);
}

TEST(ChunkScanTest, WalksWave64ByGuids) {
    const unsigned char riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                    0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    const unsigned char wave[16] = {'w',  'a',  'v',  'e',  0xF3, 0xAC, 0xD3, 0x11,
                                    0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    // The fmt and data GUIDs built here differ from the wave GUID only in their first four bytes,
    // so they share its last twelve.
    const unsigned char* tail = wave + 4;
    Bytes b(riff, riff + 16);
    Le(b, 0, 8);
    b.insert(b.end(), wave, wave + 16);
    auto chunk = [&](const char* id, const unsigned char* guidTail, uint64_t body) {
        Put(b, id);
        b.insert(b.end(), guidTail, guidTail + 12);
        // A Wave64 size counts the chunk's own 24-byte header, and chunks are padded to a multiple
        // of 8. A body of 3 gives a size of 27 and 5 bytes of padding, 32 in all.
        Le(b, 24 + body, 8);
        b.resize(b.size() + body + (8 - (24 + body) % 8) % 8, 0);
    };
    const unsigned char other[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    chunk("fmt ", tail, 16);
    chunk("junk", other, 3);
    chunk("data", tail, 4);
    ChunkList list = ScanChunks(Over(b), {});
    EXPECT_EQ(list.kind, ChunkKind::W64);
    // The junk chunk has a tail of its own, so its four letters don't count as an id: it is listed
    // with an empty one and still stepped over.
    EXPECT_EQ(Ids(list), "fmt ,,data");
    ASSERT_EQ(list.audio, 2);
    EXPECT_EQ(list.chunks[1].size, 3u);
    EXPECT_EQ(list.chunks[2].header, 40 + 40 + 32);
}

TEST(ChunkScanTest, HostileSizesEndTheWalkWithoutReadingOutOfBounds) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"short magic", {'R', 'I', 'F', 'F'}},
        {"not a container", Bytes(64, 'x')},
    };
    for (const auto& c : cases) {
        ChunkList list = ScanChunks(Over(c.bytes), {});
        EXPECT_EQ(list.kind, ChunkKind::None) << c.name;
        EXPECT_TRUE(list.chunks.empty()) << c.name;
    }
    // A size that points far past the bytes: the walk ends after that chunk.
    Bytes b;
    Put(b, "RIFF");
    Le(b, 0, 4);
    Put(b, "WAVE");
    Chunk(b, "JUNK", 0xFFFFFFFF, 0);
    ChunkList list = ScanChunks(Over(b), {});
    EXPECT_EQ(Ids(list), "JUNK");
    // The size is odd, so a padding byte is added: 20 + 4294967295 + 1. The sum passes 32 bits, so
    // the position has to be computed in 64.
    EXPECT_EQ(list.stoppedAt, 12 + 8 + 0xFFFFFFFFLL + 1);
    EXPECT_EQ(list.audio, -1);
}

TEST(ChunkScanTest, TakesAifcAsAiffAndNoOtherFormType) {
    for (const char* type : {"AIFC", "8SVX"}) {
        Bytes b;
        Put(b, "FORM");
        Be32(b, 0);
        Put(b, type);
        Chunk(b, "FVER", 4, 4, true);
        Chunk(b, "SSND", 8, 8, true);
        ChunkList list = ScanChunks(Over(b), {});
        EXPECT_EQ(list.kind, ChunkKind::Aiff) << type;
        // Any FORM file is walked as kind Aiff; the aiff flag alone says whether its type is one
        // of AIFF's. The chunks of 8SVX are therefore listed too.
        EXPECT_EQ(list.aiff, std::string(type) == "AIFC") << type;
        EXPECT_EQ(Ids(list), "FVER,SSND") << type;
    }
}

TEST(ChunkScanTest, AWave64SizeShorterThanItsOwnHeaderEndsTheWalk) {
    const unsigned char riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                    0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    const unsigned char wave[16] = {'w',  'a',  'v',  'e',  0xF3, 0xAC, 0xD3, 0x11,
                                    0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    Bytes b(riff, riff + 16);
    Le(b, 0, 8);
    b.insert(b.end(), wave, wave + 16);
    Put(b, "fmt ");
    b.insert(b.end(), wave + 4, wave + 16);
    Le(b, 23, 8); // less than the 24 bytes of the chunk's header
    // The bytes that follow leave room for more headers, so it is the bad size that ends the walk
    // and not the end of the data.
    b.resize(b.size() + 64, 0);
    ChunkList list = ScanChunks(Over(b), {});
    EXPECT_EQ(list.kind, ChunkKind::W64);
    EXPECT_TRUE(list.chunks.empty());
    EXPECT_EQ(list.audio, -1);
}

namespace {

void Be64(Bytes& out, uint64_t value) {
    Be32(out, static_cast<uint32_t>(value >> 32));
    Be32(out, static_cast<uint32_t>(value));
}

// A CAF file: its header, a desc chunk and a data chunk of size field (an edit count
// and audio bytes of audio).
Bytes Caf(uint64_t field, size_t audio) {
    Bytes b;
    Put(b, "caff");
    b.insert(b.end(), {0, 1, 0, 0});
    Put(b, "desc");
    Be64(b, 32);
    b.resize(b.size() + 32, 0);
    Put(b, "data");
    // field is written as given and should count the 4 bytes of the edit count: 4 + 12 claims 12
    // bytes of audio.
    Be64(b, field);
    b.resize(b.size() + 4 + audio, 0);
    return b;
}

// An AU header under magic (".snd" or "dns.") with its audio's offset and size.
Bytes Au(const char* magic, uint32_t offset, uint32_t size) {
    Bytes b;
    Put(b, magic);
    // The magic's first character picks the byte order of all the fields: ".snd" is big-endian,
    // "dns." little-endian.
    bool big = magic[0] == '.';
    for (uint32_t field : {offset, size, 3u, 44100u, 2u}) {
        if (big)
            Be32(b, field);
        else
            Le(b, field, 4);
    }
    // The header is 24 bytes, so an offset of 28 leaves a gap of 4. Only 16 bytes of audio follow
    // whatever size says, so a claim of 100 can only come from the header.
    b.resize(offset + 16, 0);
    return b;
}

// field is passed apart from offset so that it can be too small: a field of 4 doesn't even cover
// the 8 bytes of offset and block size, and the claimed audio is then 0, not negative.
Bytes WithSsndOffset(uint32_t field, uint32_t offset) {
    Bytes b;
    Put(b, "FORM");
    Be32(b, 0);
    Put(b, "AIFF");
    Chunk(b, "COMM", 18, 18, true);
    Put(b, "SSND");
    Be32(b, field);
    Be32(b, offset);
    Be32(b, 0); // block size
    b.resize(b.size() + offset + 16, 0);
    return b;
}

// An RF64 file whose data chunk's size field points to its ds64 chunk's data size.
Bytes Rf64(uint64_t ds64Data) {
    Bytes b;
    Rf64Head(b, 0, ds64Data);
    Chunk(b, "data", 0xFFFFFFFF, 12);
    return b;
}

// Overwrites the data chunk's size field, at 50 + 4 in Wav's layout, and leaves its 8 bytes of
// audio as they are.
Bytes WavOfDataSize(uint32_t field) {
    Bytes b = Wav();
    for (int i = 0; i < 4; i++)
        b[54 + static_cast<size_t>(i)] = static_cast<unsigned char>(field >> (8 * i));
    return b;
}

} // namespace

TEST(ChunkScanTest, GivesWhereTheAudioStartsAndHowManyBytesTheHeaderClaims) {
    const struct {
        const char* name;
        Bytes bytes;
        ChunkKind kind;
        int64_t start;
        int64_t claimed; // -1: the header leaves the length open
    } cases[] = {
        {"wav", Wav(), ChunkKind::Riff, 58, 8},
        {"wav of size 0xFFFFFFFF", WavOfDataSize(0xFFFFFFFF), ChunkKind::Riff, 58, -1},
        {"wav of sox's size for a pipe", WavOfDataSize(0x7FFFF000), ChunkKind::Riff, 58, -1},
        {"rf64", Rf64(12), ChunkKind::Rf64, 12 + 36 + 8, 12},
        // ffmpeg's to a pipe: the length open, but it says 0.
        {"rf64 of ds64's size 0", Rf64(0), ChunkKind::Rf64, 12 + 36 + 8, 0},
        // Past the SSND chunk's offset and block size, and the offset's bytes.
        {"aiff", WithSsndOffset(8 + 4 + 16, 4), ChunkKind::Aiff, 38 + 8 + 8 + 4, 16},
        {"aiff of an SSND shorter than its fields", WithSsndOffset(4, 0), ChunkKind::Aiff, 38 + 16,
         0},
        // Past the edit count; -1 runs to the end of the file.
        {"caf", Caf(4 + 12, 12), ChunkKind::Caf, 8 + 44 + 12 + 4, 12},
        {"caf to its end", Caf(~uint64_t{0}, 12), ChunkKind::Caf, 8 + 44 + 12 + 4, -1},
        {"au", Au(".snd", 28, 100), ChunkKind::Au, 28, 100},
        {"au little-endian", Au("dns.", 24, 100), ChunkKind::Au, 24, 100},
        {"au of unknown length", Au(".snd", 24, 0xFFFFFFFF), ChunkKind::Au, 24, -1},
    };
    for (const auto& c : cases) {
        // Stopping at the audio must be enough to fill in its start and claimed size.
        ChunkList list = ScanChunks(Over(c.bytes), {.stopAtAudio = true});
        EXPECT_EQ(list.kind, c.kind) << c.name;
        EXPECT_EQ(list.audioStart, c.start) << c.name;
        EXPECT_EQ(list.audioBytes, c.claimed) << c.name;
    }
    // AIFF, CAF and the AU under ".snd" are big-endian throughout.
    EXPECT_TRUE(ScanChunks(Over(Caf(16, 12)), {}).bigEndian);
    EXPECT_TRUE(ScanChunks(Over(Au(".snd", 24, 0)), {}).bigEndian);
    EXPECT_FALSE(ScanChunks(Over(Au("dns.", 24, 0)), {}).bigEndian);
}
