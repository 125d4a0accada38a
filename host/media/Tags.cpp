#include "Tags.h"

Tags ReadTags(SNDFILE* file) {
    Tags tags;
    for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; kind++) {
        if (kind == SF_STR_SOFTWARE)
            continue;
        const char* text = sf_get_string(file, kind);
        if (text && *text)
            tags.emplace_back(kind, text);
    }
    return tags;
}

void WriteTags(SNDFILE* file, const Tags& tags) {
    for (const auto& [kind, text] : tags)
        sf_set_string(file, kind, text.c_str());
}
