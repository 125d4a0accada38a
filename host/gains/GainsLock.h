// The gains file shared between eqhost processes. A change of the file (gains set,
// reset, preset) is a read-modify-write under a lock on the settings folder, so two
// at the same moment both take effect. A panel or player hands the add-on the
// user's folder, and the add-on writes its own gains there when it is unloaded: while
// it is loaded, the folder carries a note naming that process, and a change is
// refused (naming it) instead of being undone silently when the panel closes.
#ifndef EQHOST_GAINS_LOCK_H
#define EQHOST_GAINS_LOCK_H

#include <sys/types.h>

#include <string>

// An exclusive lock (flock) on the folder itself; it leaves no file behind. Waits
// for another eqhost's change to finish; a signal ends the wait with Interrupted.
// Where the folder cannot be opened there is nothing to lock, and nothing to change.
class GainsLock {
public:
    explicit GainsLock(const std::string& folder);
    ~GainsLock();
    GainsLock(const GainsLock&) = delete;
    GainsLock& operator=(const GainsLock&) = delete;

private:
    int fd = -1;
};

// Throws HostError when a running panel or player has the add-on loaded with folder.
// what says what was about to happen ("the change", "a second panel"). Call with
// the GainsLock held.
void RefuseIfInUse(const std::string& folder, const std::string& what);

// What the note of a running panel or player with folder says ("eqhost panel (process
// 12)"); empty when there is none. Only a note of this user's that nobody else may open
// counts.
std::string InUseBy(const std::string& folder);

// For commands that only read the gains: says on stderr when a running panel or player
// has folder, since changes made on its panel are not in the file yet.
void NoteIfInUse(const std::string& folder);

// The note that this process has the add-on loaded with folder, for as long as the
// object lives: a file ".eqhost-in-use" of mode 0600 holding the process id and the
// command, locked while the process runs (a note left by a process that died is not
// locked, and counts for nothing; nor does a note another user owns or may open). Make it with the
// GainsLock held; where the folder takes no file, nobody can change the gains there either, and
// there is no note.
class GainsInUse {
public:
    GainsInUse(const std::string& folder, const std::string& command);
    ~GainsInUse();
    GainsInUse(const GainsInUse&) = delete;
    GainsInUse& operator=(const GainsInUse&) = delete;

private:
    std::string folder;
    std::string path;
    int fd = -1;
};

// What the gains file is now, to tell afterwards whether it was written.
struct GainsFileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;

    bool operator==(const GainsFileState&) const = default;
};
GainsFileState GainsFileNow(const std::string& folder);

#endif
