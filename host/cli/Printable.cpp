#include "Printable.h"

namespace {

void Octal(std::string& out, unsigned char byte) {
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

// The length of the well-formed UTF-8 sequence at text[at] (2 to 4 bytes) that is not
// a C1 control, or 0.
size_t PrintableSequence(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; i++)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    // No overlong forms, no surrogates, nothing past U+10FFFF, no C1 controls.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F) ||
        (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) > 0x8F) ||
        (lead == 0xC2 && byte(1) < 0xA0))
        return 0;
    return length;
}

} // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\')
                out += '\\';
            out += static_cast<char>(c);
            at++;
            continue;
        }
        if (c >= 0x80) {
            if (size_t length = PrintableSequence(text, at)) {
                out.append(text.substr(at, length));
                at += length;
            } else {
                Octal(out, c);
                at++;
            }
            continue;
        }
        static constexpr char kNamed[] = "\a\b\t\n\v\f\r";
        static constexpr char kLetters[] = "abtnvfr";
        bool named = false;
        for (size_t i = 0; kNamed[i] != '\0'; i++)
            if (c == static_cast<unsigned char>(kNamed[i])) {
                out += '\\';
                out += kLetters[i];
                named = true;
            }
        if (!named)
            Octal(out, c);
        at++;
    }
    return out;
}
