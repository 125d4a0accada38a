// A file written under a temporary name and put in place of its target only when it
// is complete. Destroyed without Commit, it removes itself, so a failure or an
// interrupt leaves the target as it was.
//
// The target is the file a path names: a symbolic link is followed to the file it
// points to, which receives the contents, and the link stays. A target with other
// hard links, in a folder that refuses new files, or another user's in a sticky folder
// (where the rename would be refused), gets the complete contents
// written into the same file at Commit, so that every link keeps seeing it; any
// other target is replaced by a rename. A target the user may not write is refused
// before anything is written, and so is a link that leads round in a loop.
//
// The add-on writes its settings file atomically as well (settings/SettingsFile), and
// the two must stay apart: that code lives inside the add-on image, which exports only
// NewPlugin and shares no code with the host that loads it, so no library may serve
// both.
#ifndef EQHOST_TEMP_FILE_H
#define EQHOST_TEMP_FILE_H

#include <string>

// The file path leads to: symbolic links followed, also when the last one points to
// a file that does not exist yet. After a loop of links (or more than the kernel
// follows) it is still a link.
std::string ResolveLinks(const std::string& path);

// Why a path whose links lead round in a loop is not written.
extern const char kLinkLoop[];

class TempFile {
public:
    // Creates the temporary file beside the target (or, where its folder refuses new
    // files but the target may be written, in the temporary folder); throws HostError.
    explicit TempFile(const std::string& target);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Fd() const { return fd; }
    // The file that receives the contents: the target with its links followed.
    const std::string& Target() const { return resolved; }
    // The file that ends up as the target, for its extended attributes.
    int AttributeFd() const { return targetFd >= 0 ? targetFd : fd; }
    // Flushes the file to disk and puts it in place of the target; throws HostError
    // naming the target.
    void Commit();

private:
    // Writes the finished file into the target's own file, for a target with other
    // hard links or in a folder that takes no new file; its whole length is reserved
    // first. A failure after the first byte changed keeps the temporary file.
    void CopyIntoTarget();
    // Leaves the temporary file in place (an unnamed one gets a name in a scratch
    // folder where possible); its path, or empty when it has none.
    std::string KeepTemporaryFile();

    std::string target;   // as given, for messages
    std::string resolved; // links followed
    std::string path;     // the temporary file; empty once gone or when it has no name
    int fd = -1;
    int targetFd = -1; // the target itself, when the contents are copied into it
};

// Writes bytes to target through a TempFile. Once an interrupting signal has arrived
// it throws Interrupted instead of committing, and the target stays as it was.
void WriteFileAtomically(const std::string& target, const void* data, size_t size);

#endif
