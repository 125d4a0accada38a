#include "ScratchSettings.h"

#include "Errors.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

ScratchSettings::ScratchSettings() {
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    std::string pattern = ((error ? fs::path("/tmp") : temp) / "eqhost-settings-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw HostError("cannot create a temporary settings folder beside " + pattern);
    path = pattern;
    try {
        PrepareSettingsFolder(path); // checks the length the add-on can take
    } catch (...) {
        fs::remove_all(path, error);
        throw;
    }
}

ScratchSettings::~ScratchSettings() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

Gains ScratchSettings::CopyFrom(const std::string& folder, bool* exists) {
    bool there = false;
    Gains gains = ReadGains(folder, &there);
    if (there)
        WriteGains(path, gains);
    if (exists)
        *exists = there;
    return gains;
}
