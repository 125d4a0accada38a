// Reads a fuzzer's input as a stream of small fields; past the end every field is 0.
#ifndef FUZZ_INPUT_H
#define FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool Empty() const { return offset >= size; }
    size_t Left() const { return Empty() ? 0 : size - offset; }

    uint8_t U8() { return Empty() ? 0 : data[offset++]; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }

    // Copies up to n bytes into out and returns how many there were.
    size_t Bytes(uint8_t* out, size_t n) {
        size_t take = n < Left() ? n : Left();
        if (take)
            std::memcpy(out, data + offset, take);
        offset += take;
        return take;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};

#endif
