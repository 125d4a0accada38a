#include "Signals.h"

#include "Errors.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> gSignal{0};

void OnSignal(int sig) {
    int none = 0;
    gSignal.compare_exchange_strong(none, sig);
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

int InterruptSignal() {
    return gSignal.load(std::memory_order_relaxed);
}

void ThrowIfInterrupted() {
    if (int sig = InterruptSignal())
        throw Interrupted(sig);
}
