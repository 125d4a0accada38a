/*
 * Builds the settings file's path, swaps a file's contents by rename, and runs a test body in a
 * forked process.
 */
#include "AddOnHost.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

const char* const kSettingsFile = "DSPPlugin_Equalizer.preferences";

std::string SettingsPath(const std::string& folder) {
    return folder + "/" + kSettingsFile;
}

bool WriteAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::string temporary = path + ".test-new";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that it runs even after a short write; its own failure, such as a
    // failed flush, also prevents the rename.
    ok = fclose(file) == 0 && ok;
    return ok && rename(temporary.c_str(), path.c_str()) == 0;
}

int RunInChild(const std::function<int()>& body) {
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return status;
}
