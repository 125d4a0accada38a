#include "Signals.h"

#include "Errors.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> gSignal{0};

void OnSignal(int sig) {
    gSignal.store(sig);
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

int InterruptSignal() {
    return gSignal.load(std::memory_order_relaxed);
}

void ThrowIfInterrupted() {
    if (int sig = InterruptSignal())
        throw Interrupted(sig);
}
