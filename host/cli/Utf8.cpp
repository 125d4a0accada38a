/*
 * Checks UTF-8 without decoding code points: the lead byte fixes the length, then the bytes after
 * it are tested. IsUtf8 steps through a text by those lengths and stops at the first 0.
 */
#include "Utf8.h"

size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    // Read before any length check, so at must be less than text.size().
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF.
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; i++)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    // The second byte's range rules out the overlong forms, the surrogates and what lies
    // past U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F) ||
        (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) > 0x8F))
        return 0;
    return length;
}

bool IsUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}
