// An eventfd that wakes a loop asleep in poll: any thread may write to it, a signal
// handler too (SetInterruptWakeFd), and it stays open for as long as one holder (a
// listener still running) keeps it.
#ifndef EQHOST_WAKER_H
#define EQHOST_WAKER_H

struct Waker {
    // Throws HostError when no eventfd can be made.
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void Wake() const;
    // Sleeps until a wake, a signal's among them, and takes every wake so far.
    void Wait() const;
    // Takes the wakes so far, without waiting.
    void Take() const;

    int fd;
};

#endif
