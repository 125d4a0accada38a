#include "ScratchSettings.h"

#include "HostError.h"
#include "ScratchFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char kPrefix[] = "eqhost-settings-";

// A run holds a lock on its scratch folder for as long as it lives, so a folder whose
// lock can be taken was left by a run that was killed. Removes those in base: folders
// (not links) of this user's named eqhost-settings-*, each while its lock is held, so
// that no run can take it up meanwhile.
void RemoveLeftOver(const std::string& base) {
    DIR* folder = opendir(base.c_str());
    if (!folder)
        return;
    uid_t self = geteuid();
    while (const dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, kPrefix, sizeof kPrefix - 1) != 0)
            continue;
        int fd = openat(dirfd(folder), entry->d_name,
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_uid == self && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored; // remove_all follows no link
            fs::remove_all(fs::path(base) / entry->d_name, ignored);
        }
        close(fd);
    }
    closedir(folder);
}

// Takes the lock of the folder just made at path; -1 when another run's clean-up got
// there first (it holds the lock, or has removed the folder).
int LockNew(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat held, named;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 ||
        lstat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

ScratchSettings::ScratchSettings() {
    // The first scratch folder where a private folder can be made with a path short
    // enough for the add-on: a long $TMPDIR is passed over for /tmp.
    std::string reason = "no temporary folder";
    for (const std::string& base : ScratchFolders()) {
        RemoveLeftOver(base);
        for (int attempt = 0; attempt < 10 && lockFd < 0; attempt++) {
            std::string pattern = base + "/" + kPrefix + "XXXXXX";
            if (!mkdtemp(pattern.data())) {
                reason = std::strerror(errno);
                break;
            }
            lockFd = LockNew(pattern);
            if (lockFd < 0) {
                rmdir(pattern.c_str()); // when the clean-up has not removed it already
                reason = "another run removed each folder made";
                continue;
            }
            try {
                path = PrepareSettingsFolder(pattern); // checks the length the add-on can take
                return;
            } catch (const HostError&) {
                reason = "its path would be too long for the add-on";
                std::error_code error;
                fs::remove_all(pattern, error);
                close(lockFd);
                lockFd = -1;
                break;
            }
        }
    }
    throw HostError("cannot create a temporary settings folder ($TMPDIR, /tmp, /var/tmp): " +
                    reason);
}

ScratchSettings::~ScratchSettings() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
    close(lockFd);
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
