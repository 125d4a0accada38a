/*
 * Starts programs in two ways: SpawnWithFiles returns at once and leaves the wait for the child to
 * its caller, while RunShell reads the command's output to its end and then waits. ExitStatus
 * turns the wait status into one number.
 */
#include "Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int SpawnWithFiles(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& inPath, const std::string& outPath,
                   const std::string& errPath, pid_t* pid) {
    // posix_spawn wants arrays of non-const char pointers, each ended by a null. The pointers go
    // into these copies, which must stay unchanged until the call.
    std::vector<std::string> argStrings = argv, envStrings = env;
    std::vector<char*> args, envp;
    for (std::string& a : argStrings)
        args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv must not be empty; its first entry is taken as a path, with no search of PATH.
    int failed = posix_spawn(pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed;
}

int ExitStatus(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A process ended by SIGKILL (9) gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int RunShell(const std::string& command, std::string* out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t got;
    // Appends, so text already in *out stays in front.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out->append(buffer, got);
    return ExitStatus(pclose(pipe));
}
