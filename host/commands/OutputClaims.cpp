/*
 * Keeps the taken outputs in one locked set, keyed by resolved path so that two spellings of a
 * file collide.
 */
#include "OutputClaims.h"

#include <filesystem>

std::string OutputClaims::Key(const std::string& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    // A path that cannot be resolved is compared as spelled.
    return error ? path : resolved.string();
}

void OutputClaims::Add(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock);
    taken.insert(Key(path));
}

bool OutputClaims::Claim(const std::string& path) {
    std::string key = Key(path);
    std::lock_guard<std::mutex> hold(lock);
    return taken.insert(key).second;
}
