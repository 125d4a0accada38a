#include "ScratchSettings.h"

#include "Errors.h"
#include "ScratchFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

ScratchSettings::ScratchSettings() {
    // The first scratch folder where a private folder can be made with a path short
    // enough for the add-on: a long $TMPDIR is passed over for /tmp.
    std::string reason = "no temporary folder";
    for (const std::string& base : ScratchFolders()) {
        std::string pattern = base + "/eqhost-settings-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            reason = std::strerror(errno);
            continue;
        }
        try {
            path = PrepareSettingsFolder(pattern); // checks the length the add-on can take
            return;
        } catch (const HostError&) {
            reason = "its path would be too long for the add-on";
            std::error_code error;
            fs::remove_all(pattern, error);
        }
    }
    throw HostError("cannot create a temporary settings folder ($TMPDIR, /tmp, /var/tmp): " +
                    reason);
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
