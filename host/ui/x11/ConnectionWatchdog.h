// Bounds the end of an X connection: once armed (by a signal handler or by the
// teardown), the connection has a grace period to finish; after it the socket is shut
// down, so that a call blocked on a server that no longer answers (stopped, hung)
// returns with the connection in error and the program can save and leave. Idle, the
// thread sleeps in poll without a timeout.
#ifndef EQHOST_X11_CONNECTION_WATCHDOG_H
#define EQHOST_X11_CONNECTION_WATCHDOG_H

#include <atomic>
#include <chrono>
#include <thread>

class ConnectionWatchdog {
public:
    ConnectionWatchdog(int socket, std::chrono::milliseconds grace);
    // Stops the thread; the socket is left as it is.
    ~ConnectionWatchdog();
    ConnectionWatchdog(const ConnectionWatchdog&) = delete;
    ConnectionWatchdog& operator=(const ConnectionWatchdog&) = delete;

    // Any thread: starts the grace period (once; arming again changes nothing).
    void Arm() const;
    // An eventfd a signal handler may write to arm it (write is async-signal-safe).
    int ArmFd() const { return armFd; }
    // The socket was shut down because the grace period ran out.
    bool Fired() const { return fired.load(); }

private:
    void Watch(std::chrono::milliseconds grace);

    int socket;
    int armFd;
    int stopFd;
    std::atomic<bool> fired{false};
    std::thread thread;
};

#endif
