// Well-formed UTF-8, as the terminal output and the tag writers need to know it.
#ifndef HOST_UTF8_H
#define HOST_UTF8_H

#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 sequence at text[at] (1 for an ASCII byte, 2 to 4
// for the others), or 0 where the bytes there are no such sequence: a stray continuation
// byte, a cut sequence, an overlong form, a surrogate or a code point past U+10FFFF.
size_t Utf8SequenceLength(std::string_view text, size_t at);

// Whether all of TEXT is well-formed UTF-8.
bool IsUtf8(std::string_view text);

#endif
