#include "TempFile.h"

#include "Errors.h"
#include "Signals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The mode a newly created file would get: 0666 less the umask.
mode_t DefaultMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

TempFile::TempFile(const std::string& targetPath) : target(targetPath) {
    fs::path t(target);
    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        throw HostError(target + ": is a folder");
    fs::path folder = t.parent_path().empty() ? fs::path(".") : t.parent_path();
    path = (folder / ("." + t.filename().string() + ".eqhost-XXXXXX")).string();
    fd = mkstemp(path.data());
    if (fd < 0)
        throw HostError(target + ": cannot create a file in " + folder.string() + ": " +
                        std::strerror(errno));
    // An existing target keeps its read, write and execute rights; a new one gets the
    // usual ones. The set-user-ID, set-group-ID and sticky bits are never carried
    // over: the new file belongs to whoever runs eqhost, not to the old file's owner.
    fchmod(fd, exists ? (st.st_mode & 0777) : DefaultMode());
}

TempFile::~TempFile() {
    if (fd >= 0)
        close(fd);
    if (!path.empty())
        unlink(path.c_str());
}

void TempFile::Commit() {
    int failed = fsync(fd) != 0 ? errno : 0;
    if (close(fd) != 0 && !failed)
        failed = errno;
    fd = -1;
    if (!failed && rename(path.c_str(), target.c_str()) != 0)
        failed = errno;
    if (failed)
        throw HostError(target + ": cannot write: " + std::strerror(failed));
    path.clear();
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
