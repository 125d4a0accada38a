/*
 * Picks a folder for short-lived files and opens a nameless file there, moving on to the next
 * folder when one fails.
 */
#include "ScratchFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

std::vector<std::string> ScratchFolders() {
    std::vector<std::string> folders;
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
        folders.emplace_back(tmpdir);
    // TMPDIR=/var/tmp gives /var/tmp, then /tmp, with no folder tried twice.
    for (const char* fallback : {"/tmp", "/var/tmp"})
        if (folders.empty() || folders.front() != fallback)
            folders.emplace_back(fallback);
    return folders;
}

int OpenScratchFile() {
    int error = ENOENT;
    for (const std::string& folder : ScratchFolders()) {
        int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        // Where the file system has no unnamed files, a named one unlinked at once.
        std::string pattern = folder + "/.eqhost-XXXXXX";
        // mkostemp writes the chosen name into pattern, which unlink then needs.
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) {
            unlink(pattern.c_str());
            return fd;
        }
        // Kept because later calls may change errno; the last folder's error is reported.
        error = errno;
    }
    errno = error;
    return -1;
}
