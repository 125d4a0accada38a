// What every fuzz target shares: a failed check that libFuzzer reports as a finding,
// and reading a whole file back.
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The target's name, for the message of a failed check; each target defines it.
extern const char* const kFuzzTarget;

// Aborts with a message when ok is false, so that libFuzzer keeps the input.
inline void Check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "%s: %s\n", kFuzzTarget, what);
        abort();
    }
}

// The file's bytes; false when it cannot be opened.
inline bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    uint8_t chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(file);
    return true;
}

#endif
