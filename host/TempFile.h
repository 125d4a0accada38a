// A file written beside its target under a temporary name and renamed over the target
// only when it is complete. Destroyed without Commit, it removes itself, so a failure
// or an interrupt leaves the target as it was.
#ifndef EQHOST_TEMP_FILE_H
#define EQHOST_TEMP_FILE_H

#include <string>

class TempFile {
public:
    // Creates the temporary file in the target's folder; throws HostError.
    explicit TempFile(const std::string& target);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Fd() const { return fd; }
    const std::string& Path() const { return path; }
    // Flushes the file to disk, closes it and renames it over the target; throws
    // HostError naming the target.
    void Commit();

private:
    std::string target;
    std::string path;
    int fd = -1;
};

// Writes bytes to target through a TempFile. Once SIGINT or SIGTERM has arrived it
// throws Interrupted instead of renaming, and the target stays as it was.
void WriteFileAtomically(const std::string& target, const void* data, size_t size);

#endif
