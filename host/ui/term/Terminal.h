// The ncurses session of the terminal front end: raw keys, arrow and function keys,
// mouse presses, drags and releases where the terminal reports them, and a short wait
// for keys so that the front end can look at the desktop between them. Only the
// thread that made it may draw or read keys.
#ifndef EQHOST_TERM_TERMINAL_H
#define EQHOST_TERM_TERMINAL_H

struct screen;

class Terminal {
public:
    // Takes over the terminal; throws HostError when stdin or stdout is no terminal.
    explicit Terminal(int keyWaitMs);
    // Gives the terminal back as it was.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The next key (ncurses codes: KEY_UP, KEY_RESIZE, KEY_MOUSE ...), or -1 when none
    // came within the wait.
    int NextKey();
    // True once the terminal has hung up (closed by its other side).
    bool Gone() const { return gone; }

private:
    struct screen* screen = nullptr;
    bool mouse = false;
    bool gone = false;
};

#endif
