/*
 * Uses an eventfd as a counter: Wake adds one, Take reads it back to zero, and Wait polls before
 * taking. Wakes that come before a Take therefore merge into one.
 */
#include "Waker.h"

#include "HostError.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

// Nonblocking, so that Take returns at once when no wake is pending.
Waker::Waker() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd < 0)
        throw HostError(std::string("cannot make an eventfd: ") + std::strerror(errno));
}

Waker::~Waker() {
    close(fd);
}

void Waker::Wake() const {
    uint64_t one = 1;
    (void)!write(fd, &one, sizeof one); // async-signal-safe
}

void Waker::Wait() const {
    pollfd ready = {fd, POLLIN, 0};
    (void)poll(&ready, 1, -1); // a signal without a write ends it too (EINTR)
    Take();
}

void Waker::Take() const {
    uint64_t count;
    (void)!read(fd, &count, sizeof count);
}
