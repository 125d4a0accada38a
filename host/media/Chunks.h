// The chunks of a RIFF (WAV, RF64, Wave64) or AIFF file that carry what the audio
// means rather than the audio itself: the broadcast description (bext), iXML, cue
// points and their labels (cue , LIST adtl), AIFF's markers, comments and instrument.
// They are read from an input and appended to an output of the same family once
// libsndfile has finished it, with the file's size fields mended to take them in.
//
// Every size read is checked against the file's length and the bounds below, so a
// damaged or hostile input yields fewer chunks, never a read past what it holds.
#ifndef EQHOST_CHUNKS_H
#define EQHOST_CHUNKS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ChunkFamily { None, Riff, Aiff };

struct Chunk {
    std::string id; // four characters: "bext", "iXML", "cue ", "LIST" (adtl), "MARK" ...
    std::vector<unsigned char> body;
};

// The family whose chunks a libsndfile container (SF_FORMAT_WAV ...) holds.
ChunkFamily FamilyOf(int container);

// The chunks worth keeping in the file open on fd, read with pread (the offset is left
// alone); none when it is no RIFF, RF64, Wave64 or AIFF file.
std::vector<Chunk> ReadKeptChunks(int fd);

// What a person calls the chunk: "bext (broadcast description, originator, time
// reference)", "cue points" ...
std::string ChunkDescription(const Chunk& chunk);

// Appends chunks to the finished RIFF, RF64 or AIFF file on fd and mends its size
// fields. Returns false, writing nothing, when the file is of none of those (a Wave64
// file too: libsndfile would read chunks after its audio as audio) or would pass what
// its sizes can describe; throws HostError naming name when a write fails.
bool AppendChunks(int fd, const std::vector<Chunk>& chunks, const std::string& name);

#endif
