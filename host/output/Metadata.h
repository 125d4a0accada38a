// What an input holds besides its audio and the text tags libsndfile copies (see
// Tags.h): every other tag, cover pictures, ReplayGain values, and the chunks of
// Chunks.h. Read from the input before it is processed, put into the finished output
// (before it replaces its target) as far as the output's container has room; what it
// has no room for is named in a warning. ReplayGain values, which describe the old
// loudness, are measured anew on the output.
//
// Tags and pictures go through TagLib: read from MP3, FLAC, Ogg Vorbis, Opus, WAV and
// AIFF inputs, written into MP3, FLAC, Ogg Vorbis, Opus and M4A outputs. WavPack, WebM
// and Matroska outputs take the tags from their writer (libavformat), as it makes them.
#ifndef EQHOST_METADATA_H
#define EQHOST_METADATA_H

#include "Chunks.h"
#include "FfmpegOutput.h"
#include "OutputPlan.h"
#include "Tags.h"

#include <string>
#include <utility>
#include <vector>

struct CoverPicture {
    int type = 3; // the ID3v2 / FLAC picture type: 3 is the front cover
    std::string mime;
    std::string description;
    std::vector<char> data;
    int width = 0, height = 0, depth = 0, colors = 0;
};

struct SourceMetadata {
    int container = 0;
    Tags tags; // libsndfile's, for naming what a stream cannot hold
    // Tags libsndfile does not copy, TagLib's names (upper case) and values, UTF-8.
    ExtraTags extra;
    std::vector<CoverPicture> pictures;
    std::vector<Chunk> chunks;
};

// input: the path as given ("-" is standard input, looked at only when it is a regular
// file); container and encoding as libsndfile found them, or 0 and the TagLib class of
// a file read through libavformat. Never throws: what cannot be read is simply not
// there.
SourceMetadata ReadSourceMetadata(const std::string& input, int container, int encoding,
                                  const Tags& tags, TagLibFile tagLib = TagLibFile::None);

// The tags of source an output of plan takes from its writer as the file is made (a
// container libavformat writes the tags of): all but ReplayGain values; else none.
ExtraTags ExtraTagsFor(const SourceMetadata& source, const OutputPlan& plan);

struct KeptMetadata {
    std::vector<std::string> notes;    // for the summary line
    std::vector<std::string> warnings; // each naming what was not kept and why
};

// Puts source's metadata into the finished output open on fd (-1: a WAV stream that
// is already written); name is the output in messages. Throws HostError when a write
// fails.
KeptMetadata KeepMetadata(const SourceMetadata& source, int fd, const OutputPlan& plan,
                          const std::string& name);

#endif
