#include "SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinkHops = 40; // as the kernel allows when it opens a path

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the link found by lstat at linkPath may be followed. Someone who may put
// links in a folder could point the settings file at any file of the user's (or, for
// root, at any file at all), so in a folder that others may change only links made by
// the user are followed. Root's links in root's own folders are followed too (root
// could change anything anyway), as the kernel does for sticky folders.
bool MayFollow(const struct stat& link, const std::string& linkPath) {
    uid_t self = geteuid();
    if (link.st_uid == self)
        return true;
    struct stat folder;
    if (stat(FolderOf(linkPath).c_str(), &folder) != 0)
        return false;
    bool othersWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (folder.st_uid == self && !othersWrite)
        return true;
    bool sticky = (folder.st_mode & S_ISVTX) != 0;
    return link.st_uid == 0 && folder.st_uid == 0 && (!othersWrite || sticky);
}

enum class Found {
    Regular, // a regular file
    Missing, // no file yet, in a folder that exists
    Nothing, // anything else: not read, not written
};

// The file that path leads to, through symbolic links: a regular file, or the name a
// path (or a dangling link) gives in a folder that exists, where opening it for writing
// would create it. What a link leads to otherwise (a link that may not be followed, a
// loop, a folder, a device, a FIFO) is Nothing: left as it is, as an open for writing
// would fail on it (or wait).
Found Resolve(const std::string& path, std::string& target) {
    std::string current = path;
    for (int hop = 0;; hop++) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            struct stat folder;
            if (errno != ENOENT || stat(FolderOf(current).c_str(), &folder) != 0 ||
                !S_ISDIR(folder.st_mode))
                return Found::Nothing;
            target = current;
            return Found::Missing;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = current;
            if (S_ISREG(st.st_mode))
                return Found::Regular;
            // A FIFO or a device node standing in the settings file's own place holds
            // no gains and is replaced by the file (a folder refuses the rename).
            return hop == 0 ? Found::Missing : Found::Nothing;
        }
        if (hop == kMaxLinkHops || !MayFollow(st, current))
            return Found::Nothing;
        char link[PATH_MAX];
        ssize_t length = readlink(current.c_str(), link, sizeof link - 1);
        if (length <= 0)
            return Found::Nothing;
        link[length] = '\0';
        current = link[0] == '/' ? std::string(link) : FolderOf(current) + "/" + link;
    }
}

// The start of a temporary file's name beside target: its path, its file name cut
// short where the name with the dot and six characters added would exceed the
// folder's limit.
std::string TemporaryBase(const std::string& target) {
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : FolderOf(target);
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    size_t room = (limit > 0 ? static_cast<size_t>(limit) : NAME_MAX) - 7;
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, start + std::min(room, target.size() - start));
}

// Creates a new file beside path, named path (cut short where needed) plus a dot and
// six random characters. It is made
// with mode 0666 so that the umask (and a default ACL of the folder) applies as it does
// to any file the user creates; errno tells why when no file can be made.
int CreateTemporary(const std::string& path, std::string& name) {
    std::string base = TemporaryBase(path);
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(now.tv_sec) << 20) ^
                              (static_cast<unsigned long long>(getpid()) << 40);
    for (int attempt = 0; attempt < 100; attempt++) {
        name = base + ".";
        for (int i = 0; i < 6; i++) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            name += kChars[(seed >> 33) % (sizeof kChars - 1)];
        }
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(FILE* file, const int8* bytes, size_t count) {
    bool ok = fwrite(bytes, 1, count, file) == count;
    ok = fflush(file) == 0 && ok;
    return ok;
}

// The temporary file, then a rename over the target. False when the folder refuses
// the temporary file or the rename (a sticky folder and a file of another user's),
// so that the caller may rewrite the file in place; true when it was saved or failed in
// a way that leaves the old file as the best outcome.
bool ReplaceFile(const std::string& target, const int8* bytes, size_t count) {
    std::string temporary;
    int fd = CreateTemporary(target, temporary);
    // Refused for want of rights, the file may still be written; a full disk (or a
    // failing one) keeps the old file whole instead.
    if (fd < 0)
        return errno != EACCES && errno != EPERM && errno != ENAMETOOLONG;
    // An existing file keeps its mode; a new one keeps what the umask left of 0666.
    struct stat old;
    if (lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(fd, old.st_mode & 07777);
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        return true;
    }
    bool ok = WriteAll(file, bytes, count);
    ok = fsync(fileno(file)) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    if (!ok) {
        unlink(temporary.c_str());
        return true;
    }
    if (rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    bool refused = errno == EPERM || errno == EACCES;
    unlink(temporary.c_str());
    return !refused;
}

// A writable file where no new file can take its place: the bytes go over the old
// ones, then the file is cut to their length (as a plain rewrite would leave it,
// without first emptying it). target is a regular file, not a link.
void RewriteInPlace(const std::string& target, const int8* bytes, size_t count) {
    int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    FILE* file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "w") : nullptr;
    if (!file) {
        close(fd);
        return;
    }
    if (WriteAll(file, bytes, count) && ftruncate(fileno(file), static_cast<off_t>(count)) == 0)
        fsync(fileno(file));
    fclose(file);
}

} // namespace

size_t ReadSettingsFile(const char* path, int8* bytes, size_t count) {
    // Only a regular file is read: opening a FIFO (or a terminal, through a link) in
    // its place would block the host's thread for good. The open itself does not wait,
    // and follows no link that Resolve did not.
    std::string target;
    if (Resolve(path, target) != Found::Regular)
        return 0;
    int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    FILE* file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "r") : nullptr;
    if (!file) {
        close(fd);
        return 0;
    }
    size_t got = fread(bytes, 1, count, file);
    fclose(file);
    return got;
}

void WriteSettingsFile(const char* path, const int8* bytes, size_t count) {
    std::string target;
    Found found = Resolve(path, target);
    if (found == Found::Nothing)
        return;
    if (!ReplaceFile(target, bytes, count) && found == Found::Regular)
        RewriteInPlace(target, bytes, count);
}
