// A settings folder of the host's own for one run. The image writes its gains back
// into the folder it was given when it is unloaded; with a private copy, a long run
// cannot write stale gains over a "gains set" made while it ran, and the demo leaves
// the user's settings alone.
#ifndef EQHOST_SCRATCH_SETTINGS_H
#define EQHOST_SCRATCH_SETTINGS_H

#include "GainsFile.h"

#include <string>

class ScratchSettings {
public:
    // An empty temporary folder, locked while it lives; first removes the folders that
    // runs which were killed left behind. Throws HostError.
    ScratchSettings();
    // Removes the folder with what the image wrote into it.
    ~ScratchSettings();
    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

    // A copy of the gains file of folder, when it has one; returns its gains (all 0
    // when there is none) and says in exists whether there was one.
    Gains CopyFrom(const std::string& folder, bool* exists = nullptr);
    const std::string& Path() const { return path; }

private:
    std::string path;
    int lockFd = -1; // tells other runs that the folder is in use
};

#endif
