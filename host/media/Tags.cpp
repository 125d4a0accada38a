#include "Tags.h"

#include <cstdint>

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

namespace {

// Whether TEXT is well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t code;
        if (lead < 0x80) {
            i++;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, code = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; k++) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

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
