// The X11 front end attached to this process's desktop, on a private Xvfb, in a
// thread of its own: whatever a test does on the desktop is mirrored to X windows
// meanwhile, as in eqhost.
#ifndef TEST_X11_ATTACH_H
#define TEST_X11_ATTACH_H

#include "X11FrontEnd.h"
#include "XDisplay.h"
#include "Xvfb.h"

#include <memory>
#include <string>
#include <thread>

class X11Attach {
public:
    // An X screen of that size; the platform's screen is made the same.
    X11Attach(int width = 1024, int height = 768);
    // Stops the front end; fails the test when it had lost its display.
    ~X11Attach();
    X11Attach(const X11Attach&) = delete;
    X11Attach& operator=(const X11Attach&) = delete;

    const std::string& Display() const { return server.Display(); }
    long WindowsMade() const { return frontEnd ? frontEnd->WindowsMade() : 0; }

private:
    Xvfb server;
    std::unique_ptr<XDisplay> display;
    std::unique_ptr<X11FrontEnd> frontEnd;
    std::thread thread;
    X11FrontEnd::End end = X11FrontEnd::End::Stopped;
};

#endif
