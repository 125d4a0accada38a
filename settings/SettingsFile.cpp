#include "SettingsFile.h"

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

// Where the bytes for path go: through symbolic links to the regular file they name,
// or to the file a dangling link names when its folder exists (where opening the link
// for writing would create it). Anything else a link leads to (a device, a FIFO, a
// folder, a loop, nothing at all) is not written through: the link itself is replaced.
std::string SaveTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0;; hop++) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT || current == path)
                return path;
            struct stat folder;
            return stat(FolderOf(current).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)
                       ? current
                       : path;
        }
        if (!S_ISLNK(st.st_mode))
            return S_ISREG(st.st_mode) ? current : path;
        if (hop == kMaxLinkHops)
            return path;
        char target[PATH_MAX];
        ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return path;
        target[length] = '\0';
        current = target[0] == '/' ? std::string(target) : FolderOf(current) + "/" + target;
    }
}

// Creates a new file beside path, named path plus six random characters. It is made
// with mode 0666 so that the umask (and a default ACL of the folder) applies as it does
// to any file the user creates; errno tells why when no file can be made.
int CreateTemporary(const std::string& path, std::string& name) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(now.tv_sec) << 20) ^
                              (static_cast<unsigned long long>(getpid()) << 40);
    for (int attempt = 0; attempt < 100; attempt++) {
        name = path + ".";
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

// The temporary file, then a rename over the target. False when the folder refuses the
// temporary file for want of rights (so the caller may rewrite in place); true when it
// was saved or failed in a way that leaves the old file as the best outcome.
bool ReplaceFile(const std::string& target, const int8* bytes, size_t count) {
    std::string temporary;
    int fd = CreateTemporary(target, temporary);
    if (fd < 0)
        return errno != EACCES && errno != EPERM;
    // An existing file keeps its mode; a new one keeps what the umask left of 0666.
    struct stat old;
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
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
    if (!ok || rename(temporary.c_str(), target.c_str()) != 0)
        unlink(temporary.c_str());
    return true;
}

// A writable file in a folder the user may not write: the bytes go over the old ones,
// then the file is cut to their length (as a plain rewrite would leave it, without
// first emptying it).
void RewriteInPlace(const std::string& target, const int8* bytes, size_t count) {
    int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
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
    // its place would block the host's thread for good. The open itself does not wait.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
    std::string target = SaveTarget(path);
    if (!ReplaceFile(target, bytes, count))
        RewriteInPlace(target, bytes, count);
}
