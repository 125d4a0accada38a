/*
 * Blocks the three signals in the caller just long enough to create the thread, then puts back
 * exactly the mask the caller had before.
 */
#include "QuietThread.h"

#include <csignal>
#include <utility>

#include <pthread.h>

std::thread StartQuietThread(std::function<void()> body) {
    // The thread inherits the mask it starts with.
    sigset_t personal, before;
    sigemptyset(&personal);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&personal, sig);
    pthread_sigmask(SIG_BLOCK, &personal, &before);
    std::thread started(std::move(body));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}
