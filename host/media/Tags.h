// The text tags of an audio file (title, artist, album, date, comment, genre, track
// number ...), as libsndfile reads and writes them.
#ifndef EQHOST_TAGS_H
#define EQHOST_TAGS_H

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

// libsndfile's tag kind (SF_STR_TITLE ...) and its text.
using Tags = std::vector<std::pair<int, std::string>>;

// The tags with a value. The software that wrote the file is left out: it is not the
// one that writes the copy.
Tags ReadTags(SNDFILE* file);
// Sets each tag the container holds; call before the first frame is written, since the
// FLAC, Ogg and MP3 writers take tags only then. The others are dropped.
void WriteTags(SNDFILE* file, const Tags& tags);

#endif
