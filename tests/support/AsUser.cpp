/*
 * Forks a child that gives up root, runs the body and returns its result as the exit status.
 */
#include "AsUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool CanActAsOtherUsers() {
    return geteuid() == 0;
}

bool RunAsUser(uid_t uid, const std::function<bool()>& body) {
    if (!CanActAsOtherUsers())
        return false;
    // Output still buffered here would otherwise be printed by both processes.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The groups go first: once the user id is dropped, the process may no longer change them.
        bool dropped = setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 &&
                       setresuid(uid, uid, uid) == 0;
        bool ok = dropped && body();
        std::fflush(nullptr);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
