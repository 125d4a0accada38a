// Starting a program with its standard streams on files, as the tests start eqhost.
#ifndef TEST_SPAWN_H
#define TEST_SPAWN_H

#include <sys/types.h>

#include <string>
#include <vector>

// Starts argv[0] (a path) with argv and the environment env (NAME=VALUE entries), its
// standard input read from inPath and its output and error written to outPath and
// errPath (made or emptied, mode 0644). posix_spawn's result (0 when it started), and
// the child's process id in *pid.
int SpawnWithFiles(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& inPath, const std::string& outPath,
                   const std::string& errPath, pid_t* pid);

// A wait status as a shell gives it: the exit status, or 128 + the signal that ended the
// process; -1 for neither.
int ExitStatus(int status);

// Runs command through the shell and keeps what it writes on standard output in *out:
// its exit status as ExitStatus gives it, -1 where it could not be started.
int RunShell(const std::string& command, std::string* out);

#endif
