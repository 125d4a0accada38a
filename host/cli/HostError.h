// The two kinds of failure the host reports: a runtime failure (exit status 1) and a
// command line that makes no sense (exit status 2). Both carry one line of text that
// names the file and the cause.
#ifndef EQHOST_ERRORS_H
#define EQHOST_ERRORS_H

#include <stdexcept>
#include <string>

struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An input that no reader recognises, or that holds nothing eqhost can decode: a batch
// counts it as refused.
struct UnreadableInput : HostError {
    using HostError::HostError;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Thrown where work stops because SIGINT or SIGTERM arrived.
struct Interrupted : std::runtime_error {
    explicit Interrupted(int sig) : std::runtime_error("interrupted"), signal(sig) {}
    int signal;
};

enum ExitStatus { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

#endif
