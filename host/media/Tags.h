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

// The name of tag kind KIND in a Vorbis comment, as TagLib's properties name it too
// ("TITLE", "TRACKNUMBER" ...); nullptr for a kind eqhost does not copy.
const char* VorbisName(int kind);
// The tag kind a Vorbis comment's field of that name holds; 0 for none.
int KindOfVorbisName(const std::string& name);

// The tags with a value. The software that wrote the file is left out: it is not the
// one that writes the copy.
Tags ReadTags(SNDFILE* file);
// TEXT as a tag of CONTAINER (libsndfile's SF_FORMAT_FLAC ...) stores it: FLAC and Ogg
// hold UTF-8 only, so a text that is not (a WAV's tag in Latin-1) is read as Latin-1 and
// converted; other containers keep the bytes as they are.
std::string TagTextFor(int container, const std::string& text);
// Sets each tag CONTAINER holds; call before the first frame is written, since the FLAC,
// Ogg and MP3 writers take tags only then. The others are dropped.
void WriteTags(SNDFILE* file, int container, const Tags& tags);

#endif
