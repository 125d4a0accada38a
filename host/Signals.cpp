#include "Signals.h"

#include "Errors.h"

#include <atomic>
#include <csignal>
#include <cstdint>

#include <unistd.h>

namespace {

std::atomic<int> gSignal{0};
std::atomic<int> gWakeFd{-1};

void OnSignal(int sig) {
    gSignal.store(sig);
    if (int fd = gWakeFd.load(); fd >= 0) {
        uint64_t one = 1;
        (void)!write(fd, &one, sizeof one); // async-signal-safe
    }
    // A second signal ends the program at once.
    std::signal(sig, SIG_DFL);
}

} // namespace

void InstallInterruptHandlers() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void InstallHangupHandler() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

void SetInterruptWakeFd(int fd) {
    gWakeFd.store(fd);
}

int InterruptSignal() {
    return gSignal.load(std::memory_order_relaxed);
}

void ThrowIfInterrupted() {
    if (int sig = InterruptSignal())
        throw Interrupted(sig);
}
