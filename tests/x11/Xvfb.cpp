/*
 * Starts an Xvfb child, reads the display number it picked from a pipe, then terminates and reaps
 * it on destruction. A failed start throws nothing and leaves the display name empty.
 */
#include "Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

extern char** environ;

Xvfb::Xvfb(int width, int height, int depth) {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    std::string size =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     size, "-nolisten", "tcp",
                                     // No access control beyond the socket's own rights; -noreset
                                     // keeps the server up between clients.
                                     "-noreset"};
    // These pointers lead into the strings of args, so args must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, read returns 0 if the server dies early, instead of poll
    // waiting out its timeout.
    close(fds[1]);
    if (failed) {
        pid = -1;
        close(fds[0]);
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // The 20 seconds apply to each byte; "7" and a newline give ":7".
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // Without a number pid stays set, so the destructor still ends the server.
    if (!number.empty())
        display = ":" + number;
}

Xvfb::~Xvfb() {
    if (pid <= 0)
        return;
    // SIGTERM would stay pending on a stopped process and waitpid would block.
    kill(pid, SIGCONT); // a test may have stopped it
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
}
