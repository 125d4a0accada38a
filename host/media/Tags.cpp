/*
 * Reads the text tags of a libsndfile handle into a Tags list, sets such a list on another handle,
 * and maps tag kinds to Vorbis comment names and back. Both lookups search the same table, so they
 * stay each other's inverse. On the way out, WriteTags passes each text through TagTextFor, which
 * converts it just where the container demands UTF-8.
 */
#include "Tags.h"

#include "Utf8.h"

namespace {

struct VorbisKind {
    int kind;
    const char* name;
};
constexpr VorbisKind kVorbisNames[] = {
    {SF_STR_TITLE, "TITLE"},     {SF_STR_COPYRIGHT, "COPYRIGHT"},
    {SF_STR_ARTIST, "ARTIST"},   {SF_STR_COMMENT, "COMMENT"},
    {SF_STR_DATE, "DATE"},       {SF_STR_ALBUM, "ALBUM"},
    {SF_STR_LICENSE, "LICENSE"}, {SF_STR_TRACKNUMBER, "TRACKNUMBER"},
    {SF_STR_GENRE, "GENRE"}};

} // namespace

const char* VorbisName(int kind) {
    for (const VorbisKind& entry : kVorbisNames)
        if (entry.kind == kind)
            return entry.name;
    return nullptr;
}

// The match is exact, case included: "title" gives 0, which is no libsndfile tag kind.
int KindOfVorbisName(const std::string& name) {
    for (const VorbisKind& entry : kVorbisNames)
        if (name == entry.name)
            return entry.kind;
    return 0;
}

Tags ReadTags(SNDFILE* file) {
    Tags tags;
    // The kinds' numbers have gaps; sf_get_string returns null for an unassigned number, as it
    // does for an absent tag.
    for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; kind++) {
        if (kind == SF_STR_SOFTWARE)
            continue;
        const char* text = sf_get_string(file, kind);
        if (text && *text)
            tags.emplace_back(kind, text);
    }
    return tags;
}

namespace {

// TEXT's bytes read as Latin-1, in UTF-8: what a WAV or AIFF tag written by an older
// program most likely is.
std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Byte 0xE9 becomes 0xC3 0xA9: its top two bits go into the lead byte, its low six
            // into the next.
            out += static_cast<char>(0xC0 | byte >> 6);
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

} // namespace

std::string TagTextFor(int container, const std::string& text) {
    const bool utf8Only = container == SF_FORMAT_FLAC || container == SF_FORMAT_OGG;
    return utf8Only && !IsUtf8(text) ? Latin1ToUtf8(text) : text;
}

void WriteTags(SNDFILE* file, int container, const Tags& tags) {
    for (const auto& [kind, text] : tags)
        sf_set_string(file, kind, TagTextFor(container, text).c_str());
}
