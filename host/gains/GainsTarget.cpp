/*
 * Follows the symbolic links from a path one at a time, instead of leaving it to the kernel, so
 * that each link's owner and folder can be judged before it is used. The walk ends at the first
 * thing that is not a link, or where lstat finds nothing.
 */
#include "GainsTarget.h"

#include "HostError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40; // as the kernel's own limit

// Whether a link of the user link.st_uid in folder may be followed by this process.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    // One's own link always passes, and so does anyone's in a folder only this user can write.
    // Otherwise both link and folder must be root's: in a root-owned folder of mode 1777, root's
    // link passes and another user's does not.
    uid_t self = geteuid();
    if (link.st_uid == self)
        return true;
    bool othersWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (folder.st_uid == self && !othersWrite)
        return true;
    bool sticky = (folder.st_mode & S_ISVTX) != 0;
    return link.st_uid == 0 && folder.st_uid == 0 && (!othersWrite || sticky);
}

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

} // namespace

GainsTarget ResolveGainsFile(const std::string& start) {
    fs::path path = start;
    for (int hop = 0; hop <= kMaxLinkHops; hop++) {
        GainsTarget target;
        target.path = path.string();
        struct stat st;
        // Any lstat failure counts as nothing there, and the path reached so far is still
        // returned.
        if (lstat(path.c_str(), &st) != 0)
            return target;
        target.exists = true;
        if (!S_ISLNK(st.st_mode)) {
            target.regular = S_ISREG(st.st_mode);
            return target;
        }
        struct stat folder;
        std::string folderName = FolderOf(path).string();
        if (stat(folderName.c_str(), &folder) != 0 || !MayFollow(st, folder))
            throw HostError(start + ": the symbolic link " + path.string() + " was made by user " +
                            std::to_string(st.st_uid) + " in " + folderName +
                            ", which others may change: it is not followed (remove it, or "
                            "name another folder with --settings-dir)");
        std::error_code error;
        fs::path link = fs::read_symlink(path, error);
        if (error)
            throw HostError(start + ": cannot read the symbolic link " + path.string() + ": " +
                            error.message());
        // A relative link starts from the folder holding it: "../c" at /a/b gives /a/../c.
        path = link.is_absolute() ? link : FolderOf(path) / link;
    }
    throw HostError(start + ": too many levels of symbolic links");
}
