#include "ConnectionWatchdog.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

void Signal(int fd) {
    uint64_t one = 1;
    (void)!write(fd, &one, sizeof one);
}

// Waits until one of fds is readable or timeoutMs passes (-1: no limit); the index of
// the readable one, or -1 on the timeout.
int WaitFor(pollfd* fds, nfds_t count, int timeoutMs) {
    for (;;) {
        int ready = poll(fds, count, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue; // a signal: its handler may have armed, which poll sees next
        if (ready <= 0)
            return -1;
        for (nfds_t i = 0; i < count; i++)
            if (fds[i].revents)
                return static_cast<int>(i);
    }
}

} // namespace

ConnectionWatchdog::ConnectionWatchdog(int s, std::chrono::milliseconds grace)
    : socket(s), armFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      stopFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread = std::thread([this, grace] { Watch(grace); });
}

ConnectionWatchdog::~ConnectionWatchdog() {
    Signal(stopFd);
    thread.join();
    close(armFd);
    close(stopFd);
}

void ConnectionWatchdog::Arm() const {
    Signal(armFd);
}

// The watchdog's own thread.
void ConnectionWatchdog::Watch(std::chrono::milliseconds grace) {
    pollfd idle[2] = {{stopFd, POLLIN, 0}, {armFd, POLLIN, 0}};
    if (WaitFor(idle, 2, -1) != 1)
        return; // stopped before it was armed
    pollfd armed[1] = {{stopFd, POLLIN, 0}};
    if (WaitFor(armed, 1, static_cast<int>(grace.count())) == 0)
        return; // the connection ended in time
    // Whatever waits on the socket (xcb's poll inside a reply wait or a write) wakes to
    // a closed connection.
    fired.store(true);
    shutdown(socket, SHUT_RDWR);
}
