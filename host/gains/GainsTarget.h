// Where the gains file's path leads through symbolic links, under the rule the add-on's
// own save keeps: in a folder that others may change, whoever may change it could point
// the file at any file of the user's (or, for root, at any file at all), so only the
// user's own links (and root's in folders of root's) are followed there.
#ifndef EQHOST_GAINS_TARGET_H
#define EQHOST_GAINS_TARGET_H

#include <string>

struct GainsTarget {
    std::string path;     // the file the links lead to (path itself when it is no link)
    bool exists = false;  // something is there
    bool regular = false; // a regular file is there
};

// Throws HostError naming path and the link when a link may not be followed, or when
// the links go round.
GainsTarget ResolveGainsFile(const std::string& path);

#endif
