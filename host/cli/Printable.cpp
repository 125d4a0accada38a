/*
 * Walks the text once and decides by the byte at each position: printable ASCII and well-formed
 * multi-byte UTF-8 are copied, everything else becomes an escape. Judging a multi-byte sequence is
 * left to Utf8SequenceLength. Each round moves on by at least one byte, so malformed input cannot
 * stall the loop.
 */
#include "Printable.h"

#include "Utf8.h"

namespace {

void Octal(std::string& out, unsigned char byte) {
    out += '\\';
    // The top digit is at most 3, so three digits hold any byte: 0x1B gives 0, 3, 3.
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

// The length of the well-formed UTF-8 sequence at text[at] (2 to 4 bytes) that is not
// a C1 control (U+0080 to U+009F, C2 80 to C2 9F), or 0.
size_t PrintableSequence(std::string_view text, size_t at) {
    const size_t length = Utf8SequenceLength(text, at);
    const bool c1 = length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 &&
                    static_cast<unsigned char>(text[at + 1]) < 0xA0;
    return length >= 2 && !c1 ? length : 0;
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
                // Only this byte is escaped and the next is judged afresh: C2 85 comes out as
                // \302\205, the 85 then being a stray continuation byte.
                Octal(out, c);
                at++;
            }
            continue;
        }
        static constexpr char kNamed[] = "\a\b\t\n\v\f\r";
        static constexpr char kLetters[] = "abtnvfr";
        bool named = false;
        // The two arrays pair up by index. The loop stops at the terminator, so a NUL byte matches
        // nothing and becomes \000.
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
