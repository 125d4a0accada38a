/*
 * Stands in for five C library calls so that a test can make one step of a save fail, or kill the
 * process around it. Each wrapper finds the real function on first use, then checks whether its
 * stream, descriptor or path belongs to the armed folder. A watched call goes through Before, the
 * real function and After, unless Before asks for a failure. All of them read gArmed, which has no
 * lock, so arm it before the save starts.
 */
#include "SaveFaults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

struct Armed {
    bool on = false;
    std::string folder; // with a trailing slash
    SaveFault fault;
    volatile int* progress = nullptr;
    int hits = 0;
} gArmed;

// RTLD_NEXT searches the objects after this one, so the lookup does not find the wrapper of the
// same name, which would call itself forever.
template <typename F> F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool Watched(const char* path) {
    if (!gArmed.on || !path || strncmp(path, gArmed.folder.c_str(), gArmed.folder.size()) != 0)
        return false;
    size_t length = strlen(path);
    return !(length >= 9 && strcmp(path + length - 9, ".test-new") == 0);
}

// Descriptors are matched by the path the kernel reports, which is absolute with symbolic links
// resolved, so the armed folder must be spelled that way. rename is matched by the path its caller
// passes.
bool WatchedFd(int fd) {
    if (!gArmed.on || fd < 0)
        return false;
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    // readlink writes no terminator; the buffer was offered one byte short to leave room for it.
    path[length] = '\0';
    return Watched(path);
}

bool WatchedFile(FILE* stream) {
    return gArmed.on && stream && WatchedFd(fileno(stream));
}

// Called around a watched step; true when the call is to fail instead of running.
bool Before(SaveStep step) {
    // Noted before any kill, so a progress in shared memory still tells another process which step
    // was reached.
    if (gArmed.progress)
        *gArmed.progress = static_cast<int>(step);
    if (gArmed.fault.step != step)
        return false;
    gArmed.hits++;
    if (gArmed.fault.action == FaultAction::KillBefore)
        raise(SIGKILL);
    return gArmed.fault.action == FaultAction::Fail;
}

void After(SaveStep step) {
    if (gArmed.fault.step == step && gArmed.fault.action == FaultAction::KillAfter)
        raise(SIGKILL);
    // A KillAfter on rename dies above, leaving progress at Rename rather than Done.
    if (step == SaveStep::Rename && gArmed.progress)
        *gArmed.progress = static_cast<int>(SaveStep::Done);
}

} // namespace

void ArmSaveFault(const std::string& folder, SaveFault fault, volatile int* progress) {
    // The slash ends the prefix at a folder boundary: armed for /tmp/a, a file in /tmp/ab is not
    // watched.
    gArmed.folder = folder + "/";
    gArmed.fault = fault;
    gArmed.progress = progress;
    gArmed.hits = 0;
    gArmed.on = true;
}

void DisarmSaveFault() {
    // The hits stay readable until the next arming.
    gArmed.on = false;
}

int SaveFaultHits() {
    return gArmed.hits;
}

const char* StepName(SaveStep step) {
    switch (step) {
    case SaveStep::None:
        return "none";
    case SaveStep::Write:
        return "fwrite";
    case SaveStep::Flush:
        return "fflush";
    case SaveStep::Sync:
        return "fsync";
    case SaveStep::Close:
        return "fclose";
    case SaveStep::Rename:
        return "rename";
    case SaveStep::Done:
        return "done";
    }
    return "?";
}

extern "C" {

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    static auto real = Real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (!WatchedFile(stream))
        return real(data, size, count, stream);
    if (Before(SaveStep::Write)) {
        // A full disk: part of the data goes out, then the write stops.
        size_t items = size ? gArmed.fault.shortBytes / size : 0;
        // Whole items only: shortBytes 5 with size 2 stores 5 / 2 = 2 items, and never more than
        // count.
        items = real(data, size, items < count ? items : count, stream);
        errno = ENOSPC;
        return items;
    }
    size_t written = real(data, size, count, stream);
    After(SaveStep::Write);
    return written;
}

int fflush(FILE* stream) {
    static auto real = Real<int (*)(FILE*)>("fflush");
    // A null stream, which flushes every open stream, counts as unwatched and passes through.
    if (!WatchedFile(stream))
        return real(stream);
    if (Before(SaveStep::Flush)) {
        errno = ENOSPC;
        return EOF;
    }
    int result = real(stream);
    After(SaveStep::Flush);
    return result;
}

int fsync(int fd) {
    static auto real = Real<int (*)(int)>("fsync");
    if (!WatchedFd(fd))
        return real(fd);
    if (Before(SaveStep::Sync)) {
        errno = ENOSPC;
        return -1;
    }
    int result = real(fd);
    After(SaveStep::Sync);
    return result;
}

int fclose(FILE* stream) {
    static auto real = Real<int (*)(FILE*)>("fclose");
    if (!WatchedFile(stream))
        return real(stream);
    if (Before(SaveStep::Close)) {
        // The stream is closed all the same; only the result tells of the failure.
        real(stream);
        errno = ENOSPC;
        return EOF;
    }
    int result = real(stream);
    After(SaveStep::Close);
    return result;
}

int rename(const char* from, const char* to) noexcept {
    static auto real = Real<int (*)(const char*, const char*)>("rename");
    if (!Watched(from))
        return real(from, to);
    if (Before(SaveStep::Rename)) {
        errno = gArmed.fault.error ? gArmed.fault.error : EIO;
        return -1;
    }
    int result = real(from, to);
    After(SaveStep::Rename);
    return result;
}

} // extern "C"
