#include "TempFile.h"

#include "FdSink.h"
#include "HostError.h"
#include "ScratchFile.h"
#include "Signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

const char kLinkLoop[] =
    "a symbolic link that leads round in a loop (or through more than 40 links): it names "
    "no file to write; left as it is";

namespace {

constexpr int kMaxLinkHops = 40; // as the kernel's own limit
const char kTempSuffix[] = ".eqhost-XXXXXX";

// The mode a newly created file would get: 0666 less the umask.
mode_t DefaultMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// ".NAME.eqhost-XXXXXX", with NAME cut short where the whole would not fit the
// folder's limit on a name's length.
std::string TempName(const std::string& name, const fs::path& folder) {
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    size_t max = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
    size_t room = max - 1 - (sizeof kTempSuffix - 1);
    return "." + name.substr(0, room) + kTempSuffix;
}

// A sticky folder lets only the owners of a file (and of the folder) rename over it:
// another user's file there that the user may write is written in place instead.
bool RenameRefused(const std::string& file, const struct stat& st) {
    fs::path parent = fs::path(file).parent_path();
    struct stat folder;
    uid_t self = geteuid();
    return stat(parent.empty() ? "." : parent.c_str(), &folder) == 0 &&
           (folder.st_mode & S_ISVTX) != 0 && st.st_uid != self && folder.st_uid != self;
}

void WriteAll(int fd, const char* bytes, size_t size, off_t offset) {
    while (size > 0) {
        ssize_t written = pwrite(fd, bytes, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw std::system_error(written < 0 ? errno : EIO, std::generic_category());
        bytes += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
}

// Reserves length bytes for fd, whose size stays as it is until written: 0, or the
// errno of a file system without that room. Where the file system cannot reserve
// (no fallocate), the free space it reports must hold what the file grows by.
int ReserveRoom(int fd, off_t length, const struct stat& now) {
    if (length <= 0)
        return 0;
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
        return 0;
    int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS && error != EINVAL)
        return error;
    struct statvfs fs;
    off_t held = static_cast<off_t>(now.st_blocks) * 512;
    if (length > held && fstatvfs(fd, &fs) == 0 &&
        static_cast<unsigned long long>(length - held) >
            static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize)
        return ENOSPC;
    return 0;
}

} // namespace

std::string ResolveLinks(const std::string& start) {
    fs::path path = start;
    for (int hop = 0; hop < kMaxLinkHops; hop++) {
        struct stat st;
        std::error_code error;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        fs::path link = fs::read_symlink(path, error);
        if (error)
            break;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path.string(); // after a loop of links, still a link: TempFile refuses it
}

TempFile::TempFile(const std::string& targetPath)
    : target(targetPath), resolved(ResolveLinks(targetPath)) {
    std::string name = target == resolved ? target : target + " (" + resolved + ")";
    struct stat st;
    if (lstat(resolved.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw HostError(target + ": " + kLinkLoop);
    bool exists = stat(resolved.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        throw HostError(name + ": is a folder");
    if (exists) {
        // Opening for writing, which changes nothing, tells whether the user may write
        // it: a file they may not write is not theirs to replace.
        int writable = open(resolved.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (writable < 0)
            throw HostError(name + ": cannot write: " + std::strerror(errno) +
                            "; the file is left as it is");
        // A rename would part it from its other links, or is refused.
        if (st.st_nlink > 1 || RenameRefused(resolved, st))
            targetFd = writable;
        else
            close(writable);
    }
    fs::path t(resolved);
    fs::path folder = t.parent_path().empty() ? fs::path(".") : t.parent_path();
    path = (folder / TempName(t.filename().string(), folder)).string();
    fd = mkstemp(path.data());
    if (fd < 0) {
        int error = errno;
        path.clear();
        if (!exists || (error != EACCES && error != EPERM)) {
            if (targetFd >= 0)
                close(targetFd);
            throw HostError(name + ": cannot create a file in " + folder.string() + ": " +
                            std::strerror(error));
        }
        // The folder takes no new file, but the file itself may be written.
        if (targetFd < 0)
            targetFd = open(resolved.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        fd = targetFd < 0 ? -1 : OpenScratchFile();
        if (fd < 0) {
            if (targetFd >= 0)
                close(targetFd);
            throw HostError(name + ": cannot create a file in " + folder.string() + ": " +
                            std::strerror(error));
        }
    }
    // An existing target keeps its read, write and execute rights; a new one gets the
    // usual ones. The set-user-ID, set-group-ID and sticky bits are never carried
    // over: the new file belongs to whoever runs eqhost, not to the old file's owner.
    // Contents copied into the target keep the target's own mode and owner.
    if (targetFd < 0)
        fchmod(fd, exists ? (st.st_mode & 0777) : DefaultMode());
}

TempFile::~TempFile() {
    if (fd >= 0)
        close(fd);
    if (targetFd >= 0)
        close(targetFd);
    if (!path.empty())
        unlink(path.c_str());
}

void TempFile::Commit() {
    if (targetFd >= 0) {
        CopyIntoTarget();
        return;
    }
    // A file system that allocates late reports a full disk here.
    int failed = fsync(fd) != 0 ? errno : 0;
    std::string why = failed ? WriteFailureText(failed, fd) : "";
    if (close(fd) != 0 && !failed) {
        failed = errno;
        why = WriteFailureText(failed, -1);
    }
    fd = -1;
    if (!failed && rename(path.c_str(), resolved.c_str()) != 0) {
        failed = errno;
        why = std::strerror(failed);
    }
    if (failed)
        throw HostError(target + ": cannot write: " + why);
    path.clear();
}

void TempFile::CopyIntoTarget() {
    struct stat done, old;
    if (fsync(fd) != 0 || fstat(fd, &done) != 0 || fstat(targetFd, &old) != 0)
        throw HostError(target + ": cannot write: " + std::strerror(errno) +
                        "; the file is left as it is");
    // The whole new length is reserved before the first byte of the target changes, so
    // that a full disk fails here and not half way through the copy.
    if (int error = ReserveRoom(targetFd, done.st_size, old))
        throw HostError(target + ": cannot write: " + WriteFailureText(error, targetFd) +
                        "; the file is left as it is");
    off_t at = 0;
    try {
        std::vector<char> buffer(1 << 18);
        for (;;) {
            ssize_t got = pread(fd, buffer.data(), buffer.size(), at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw std::system_error(errno, std::generic_category());
            if (got == 0)
                break;
            WriteAll(targetFd, buffer.data(), static_cast<size_t>(got), at);
            at += got;
        }
        if (ftruncate(targetFd, at) != 0 || fsync(targetFd) != 0)
            throw std::system_error(errno, std::generic_category());
    } catch (const std::system_error& e) {
        // The target is partly new: the complete output stays where it was written.
        std::string kept = KeepTemporaryFile();
        throw HostError(
            target + ": cannot write: " + WriteFailureText(e.code().value(), targetFd) +
            "; the file is damaged" +
            (kept.empty() ? std::string() : "; the complete output is kept in " + kept));
    }
    int failed = close(targetFd) != 0 ? errno : 0;
    targetFd = -1;
    if (failed)
        throw HostError(target + ": cannot write: " + std::strerror(failed));
}

std::string TempFile::KeepTemporaryFile() {
    std::string kept;
    kept.swap(path); // the destructor no longer removes it
    if (!kept.empty() || fd < 0)
        return kept;
    // An unnamed scratch file gets a name in its folder, where the file system allows.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (const std::string& folder : ScratchFolders()) {
        std::string name = folder + "/" + fs::path(resolved).filename().string() + ".eqhost-kept-" +
                           std::to_string(getpid());
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return name;
    }
    return kept;
}

void WriteFileAtomically(const std::string& target, const void* data, size_t size) {
    TempFile file(target);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(file.Fd(), bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw HostError(target + ": cannot write: " + std::strerror(errno));
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    ThrowIfInterrupted(); // the temporary file goes; the target stays as it was
    file.Commit();
}
