// The ncurses session of the terminal front end: raw keys, arrow and function keys,
// mouse presses, drags and releases where the terminal reports them. Waiting for a key
// also wakes on a write to the terminal's wake eventfd (the desktop's change listener,
// a signal, the player) and on a resize, so that the front end looks at the desktop
// only when something happened. Only the thread that made it may draw or read keys.
#ifndef EQHOST_TERM_TERMINAL_H
#define EQHOST_TERM_TERMINAL_H

#include "Waker.h"

#include <memory>

struct screen;

class Terminal {
public:
    // Takes over the terminal; throws HostError when stdin or stdout is no terminal.
    Terminal();
    // Gives the terminal back as it was.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The next key (ncurses codes: KEY_UP, KEY_RESIZE, KEY_MOUSE ...), or -1 when the
    // waker was written to or a signal arrived first; no timer ends the wait.
    int NextKey();
    // True once the terminal has hung up (closed by its other side).
    bool Gone() const { return gone; }
    const std::shared_ptr<Waker>& GetWaker() const { return waker; }

private:
    struct screen* screen = nullptr;
    std::shared_ptr<Waker> waker;
    bool mouse = false;
    bool gone = false;
    bool pending = false; // ncurses may hold more input than the descriptor shows
};

#endif
