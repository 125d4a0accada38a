/*
 * Finds the settings folder, moves the gains between its file and memory, and edits, prints and
 * presets them. Folder functions build on SettingsFolderPath, which only computes a path; the
 * checked, prepared and readable variants add their own conditions. Reading and writing both pass
 * the file's path through ResolveGainsFile first, so a link that may not be followed stops either
 * one. A change is made by reading the gains, applying assignments to the array in memory and
 * writing the whole array back.
 */
#include "GainsFile.h"

#include "BandName.h"
#include "GainsTarget.h"
#include "HostError.h"
#include "Printable.h"
#include "Signals.h"
#include "TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The longest folder whose "folder/name" still fits the add-on's path buffer with its
// terminator.
constexpr size_t kMaxFolderLength =
    kSettingsPathBufferSize - 1 - 1 - (sizeof kSettingsFileName - 1);

} // namespace

std::string SettingsFolderPath(const std::string& dir) {
    fs::path folder;
    if (!dir.empty()) {
        folder = dir;
    } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        // A relative XDG_CONFIG_HOME is invalid and is ignored, as the XDG rules say.
        folder = fs::path(xdg) / "eqhost";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = fs::path(home) / ".config" / "eqhost";
    } else {
        throw HostError("no settings folder: neither XDG_CONFIG_HOME nor HOME is set "
                        "(use --settings-dir DIR)");
    }
    std::error_code error;
    // Normalising works on the text alone and asks nothing of the disk, so "a/../b" becomes "b"
    // even if a is a link or missing. A trailing slash survives it and is dropped below, as
    // GainsFilePath adds its own; the root "/" is kept.
    folder = fs::absolute(folder, error).lexically_normal();
    std::string path = folder.string();
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// With the 256-byte buffer and the 31-character file name the limit comes to 256 - 1 - 1 - 31 =
// 223; the two ones are the terminator and the slash.
std::string CheckedSettingsFolder(const std::string& dir) {
    std::string path = SettingsFolderPath(dir);
    if (path.size() > kMaxFolderLength)
        throw HostError(path + ": settings folder path too long for the add-on (" +
                        std::to_string(kMaxFolderLength) + " characters at most)");
    return path;
}

// The length is checked before anything is created, so a path that is too long leaves no folder
// behind. Success is judged by whether a folder is there afterwards, which also covers one that
// existed already.
std::string PrepareSettingsFolder(const std::string& dir) {
    std::string path = CheckedSettingsFolder(dir);
    std::error_code error;
    fs::create_directories(path, error);
    if (!fs::is_directory(path))
        throw HostError(path + ": cannot create the settings folder" +
                        (error ? ": " + error.message() : std::string()));
    return path;
}

std::string UnsavableNote(const std::string& folder) {
    // The add-on follows no link that ResolveGainsFile refuses; it writes a new file and
    // renames it into place, or, where the folder takes no new file, rewrites the one
    // there.
    try {
        // Called only for its exception; the target it returns is not needed here.
        ResolveGainsFile(GainsFilePath(folder));
    } catch (const HostError& error) {
        return std::string("changes will not be saved: ") + error.what();
    }
    if (access(folder.c_str(), W_OK) == 0)
        return "";
    // Kept before the second access call, which may overwrite errno: the note gives the reason the
    // folder cannot be written, not the file.
    int error = errno;
    if (access(GainsFilePath(folder).c_str(), W_OK) == 0)
        return "";
    return "changes will not be saved: " + folder + " cannot be written (" + std::strerror(error) +
           ")";
}

std::string GainsFilePath(const std::string& folder) {
    return folder + "/" + kSettingsFileName;
}

// The array starts at zero and bytes are read straight into it, so a 4-byte file sets bands 0 to 3
// and leaves 4 to 9 at 0. Bytes past the tenth are not read.
Gains ReadGains(const std::string& folder, bool* exists) {
    Gains gains{};
    std::string path = GainsFilePath(folder);
    // Opening does not wait, so a FIFO in the file's place cannot hang the command; only
    // a regular file is read, and no link is followed that the rule does not allow.
    GainsTarget target = ResolveGainsFile(path);
    // The links are already resolved, so O_NOFOLLOW makes the open fail if a link has taken the
    // file's place since.
    int fd = open(target.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (exists)
            *exists = false;
        return gains;
    }
    if (fd < 0)
        throw HostError(path + ": cannot read the gains: " + std::strerror(errno));
    struct stat st;
    // Asks the open descriptor rather than the path, so the answer is about the very file that
    // will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw HostError(path + ": cannot read the gains: not a regular file");
    }
    size_t got = 0;
    while (got < gains.size()) {
        ssize_t n = read(fd, gains.data() + got, gains.size() - got);
        if (n < 0 && errno == EINTR && !InterruptSignal())
            continue;
        if (n < 0) {
            // errno is saved before close can change it, and the descriptor is closed before
            // ThrowIfInterrupted, which may leave the function.
            int error = errno;
            close(fd);
            ThrowIfInterrupted();
            throw HostError(path + ": cannot read the gains: " + std::strerror(error));
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (exists)
        *exists = true;
    return gains;
}

// A missing file passes the check, since the write creates it; only something present that is not
// a regular file is refused.
void WriteGains(const std::string& folder, const Gains& gains) {
    std::string path = GainsFilePath(folder);
    GainsTarget target = ResolveGainsFile(path);
    if (target.exists && !target.regular) {
        struct stat st;
        bool folderThere = stat(target.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        throw HostError(path + (target.path == path ? "" : " (" + target.path + ")") + ": " +
                        (folderThere ? "is a folder" : "not a regular file") +
                        "; the gains are not written there");
    }
    WriteFileAtomically(path, gains.data(), gains.size());
}

// The array is touched only in the last line, after each check has passed, so a refused assignment
// leaves the gains as they were. The text is split at the first "=".
void ApplyAssignment(Gains& gains, std::string_view assignment) {
    size_t eq = assignment.find('=');
    if (eq == std::string_view::npos)
        throw UsageError(std::string(assignment) + ": expected BAND=GAIN, e.g. 1k=40");
    size_t band = 0;
    try {
        band = BandByName(assignment.substr(0, eq));
    } catch (const UsageError& error) {
        throw UsageError(std::string(assignment) + ": " + error.what());
    }

    std::string_view value = assignment.substr(eq + 1);
    // from_chars takes a minus sign but no plus, so "+40" is stripped to "40".
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    int gain = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), gain);
    // An overflowing number such as 99999999999 is still consumed to its end, so it passes here
    // and gets the range message below. "4.5" stops at the point and is refused here.
    if (value.empty() || error == std::errc::invalid_argument || end != value.data() + value.size())
        throw UsageError(std::string(assignment) + ": the gain must be a whole number");
    if (error == std::errc::result_out_of_range || gain < kMinGain || gain > kMaxGain)
        throw UsageError(std::string(assignment) + ": the gain must be between -99 and 99");
    gains[band] = static_cast<int8_t>(gain);
}

// Both rows use cells five wide, which keeps each gain under its label; "-99" still leaves two
// spaces between columns.
std::string FormatGains(const Gains& gains) {
    std::string labels, values;
    char cell[16];
    for (size_t i = 0; i < kBandCount; i++) {
        std::snprintf(cell, sizeof cell, "%5s", kBandLabels[i]);
        labels += cell;
        std::snprintf(cell, sizeof cell, "%5d", gains[i]);
        values += cell;
    }
    return labels + "\n" + values + "\n";
}

// Built on the first call and kept until the program ends, so the pointers FindPreset hands out
// stay valid.
const std::vector<Preset>& Presets() {
    static const std::vector<Preset> presets = {
        {"flat", "every band at 0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"bass", "more low end", {60, 50, 35, 15, 0, 0, 0, 0, 0, 0}},
        {"treble", "more air and presence", {0, 0, 0, 0, 0, 0, 15, 35, 50, 60}},
        {"vocal",
         "voices forward, rumble and hiss down",
         {-40, -30, -10, 10, 30, 40, 30, 10, -10, -30}},
        {"loudness",
         "lows and highs up, as for quiet listening",
         {70, 50, 20, 0, -10, -10, 0, 20, 45, 60}},
        {"telephone", "a narrow mid band only", {-99, -99, -99, -60, 20, 60, 20, -60, -99, -99}},
    };
    return presets;
}

// The match is exact, case included: "Bass" finds nothing.
const Preset* FindPreset(std::string_view name) {
    for (const Preset& preset : Presets())
        if (name == preset.name)
            return &preset;
    return nullptr;
}

// The settings folder for a command that only reads it: one the user named must exist;
// the default one may not exist yet, which is said (all gains are then 0). Neither is
// created.
std::string ReadableSettingsFolder(const std::string& dir, bool quiet) {
    std::string folder = SettingsFolderPath(dir);
    std::error_code error;
    if (fs::is_directory(folder, error))
        return folder;
    if (fs::exists(folder, error))
        throw HostError(folder + ": the settings folder is not a folder");
    if (!dir.empty())
        throw HostError(folder + ": no such settings folder (eqhost gains set --settings-dir " +
                        dir + " makes it)");
    if (!quiet)
        std::fprintf(stderr, "eqhost: %s does not exist yet: all gains are 0\n",
                     Printable(folder).c_str());
    // The path is returned though nothing is there; ReadGains then finds no file and gives zeros.
    return folder;
}
