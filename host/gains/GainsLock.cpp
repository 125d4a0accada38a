#include "GainsLock.h"

#include "GainsFile.h"
#include "HostError.h"
#include "Signals.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char kInUseName[] = ".eqhost-in-use";

std::string InUsePath(const std::string& folder) {
    return folder + "/" + kInUseName;
}

// Waits for the lock; false when the descriptor takes none.
bool Lock(int fd, int how) {
    while (flock(fd, how) != 0) {
        if (errno != EINTR)
            return false;
        ThrowIfInterrupted();
    }
    return true;
}

long long Nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

} // namespace

GainsLock::GainsLock(const std::string& folder) {
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && !Lock(fd, LOCK_EX)) {
        close(fd);
        fd = -1;
    }
}

GainsLock::~GainsLock() {
    if (fd >= 0)
        close(fd); // and with it the lock
}

std::string InUseBy(const std::string& folder) {
    // Only a note of this user's that nobody else may open counts: anyone who can open
    // the note can lock it, and would hold this user's changes off (or, with a shared
    // lock, keep their panel from marking the folder).
    int fd = open(InUsePath(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "";
    struct stat st;
    bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
               (st.st_mode & 077) == 0;
    bool held = own && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    char text[256] = {};
    ssize_t got = held ? read(fd, text, sizeof text - 1) : 0;
    close(fd);
    if (!held)
        return "";
    std::string holder(text, got > 0 ? static_cast<size_t>(got) : 0);
    while (!holder.empty() && holder.back() == '\n')
        holder.pop_back();
    return holder.empty() ? "another eqhost" : holder;
}

void RefuseIfInUse(const std::string& folder, const std::string& what) {
    std::string holder = InUseBy(folder);
    if (holder.empty())
        return;
    throw HostError(folder + " is in use by " + holder +
                    ", which has the add-on loaded and saves its own gains there when it "
                    "closes: that would undo " +
                    what + ". Set the gains on its panel, or close it first");
}

void NoteIfInUse(const std::string& folder) {
    std::string holder;
    try {
        GainsLock lock(folder);
        holder = InUseBy(folder);
    } catch (const Interrupted&) {
        return;
    }
    if (!holder.empty())
        std::fprintf(stderr,
                     "eqhost: %s has %s open: changes made on its panel are saved only when it "
                     "closes, so these are the gains saved before\n",
                     holder.c_str(), folder.c_str());
}

GainsInUse::GainsInUse(const std::string& folder_, const std::string& command)
    : folder(folder_), path(InUsePath(folder_)) {
    // A note left here is not held by anyone who counts (RefuseIfInUse said so, under
    // the folder's lock): a fresh one takes its place, which only this user may open.
    unlink(path.c_str());
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (fchmod(fd, 0600) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        unlink(path.c_str());
        fd = -1;
        return;
    }
    std::string note = command + " (process " + std::to_string(getpid()) + ")\n";
    if (write(fd, note.data(), note.size()) < 0) {
        // The note is only for the message; the lock is what counts.
    }
}

GainsInUse::~GainsInUse() {
    if (fd < 0)
        return;
    // Under the folder's lock, so that a change waiting for it sees the note gone.
    try {
        GainsLock lock(folder);
        unlink(path.c_str());
    } catch (const Interrupted&) {
        unlink(path.c_str());
    }
    close(fd);
}

GainsFileState GainsFileNow(const std::string& folder) {
    GainsFileState state;
    struct stat st;
    if (stat(GainsFilePath(folder).c_str(), &st) != 0)
        return state;
    state.exists = true;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.modifiedNs = Nanoseconds(st.st_mtim);
    state.changedNs = Nanoseconds(st.st_ctim);
    return state;
}
