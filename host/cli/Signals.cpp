#include "Signals.h"

#include "HostError.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include <unistd.h>

namespace {

std::atomic<int> gSignal{0};
std::atomic<int> gWakeFd{-1};
std::atomic<int> gWatchFd{-1};

void OnSignal(int sig) {
    int none = 0;
    gSignal.compare_exchange_strong(none, sig);
    // The interrupted code may be about to read errno (EPIPE after a write).
    int savedErrno = errno;
    for (int fd : {gWakeFd.load(), gWatchFd.load()}) {
        uint64_t one = 1;
        if (fd >= 0)
            (void)!write(fd, &one, sizeof one); // async-signal-safe
    }
    errno = savedErrno;
    // A second signal from a person ends the program at once. SIGPIPE comes again
    // with every write to the gone reader, also while the run cleans up.
    if (sig != SIGPIPE)
        std::signal(sig, SIG_DFL);
}

} // namespace

void InstallInterruptHandlers() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction(sig, &action, nullptr);
}

void SetInterruptWakeFd(int fd) {
    gWakeFd.store(fd);
}

void SetInterruptWatchFd(int fd) {
    gWatchFd.store(fd);
}

int InterruptSignal() {
    return gSignal.load(std::memory_order_relaxed);
}

void ThrowIfInterrupted() {
    if (int sig = InterruptSignal())
        throw Interrupted(sig);
}
