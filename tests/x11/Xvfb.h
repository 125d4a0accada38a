// A private X server without a window manager: Xvfb on a display it picks itself
// (-displayfd: the number arrives once it accepts connections), stopped when the
// object goes.
#ifndef TEST_X11_XVFB_H
#define TEST_X11_XVFB_H

#include <sys/types.h>

#include <string>

class Xvfb {
public:
    Xvfb(int width, int height, int depth = 24);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", empty when the server did not start.
    const std::string& Display() const { return display; }
    // The server's process, for a test that stops it (SIGSTOP) as a hung server.
    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
    std::string display;
};

#endif
