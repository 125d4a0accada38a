// A connection to an X display: the screen, the atoms the windows' hints need, the
// keyboard map and the client leader, an unmapped window that stands for eqhost (it
// has no X window of its own) as the owner and group of every window it shows.
// One thread uses a connection at a time; X errors come back as values, never as an
// exit, so a lost display ends the front end and not the program.
#ifndef EQHOST_X11_XDISPLAY_H
#define EQHOST_X11_XDISPLAY_H

#include "ConnectionWatchdog.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <memory>
#include <string>

struct XAtoms {
    xcb_atom_t wmProtocols, wmDeleteWindow, netWmName, utf8String, netWmWindowType,
        netWmWindowTypeUtility, netWmWindowTypeDialog, netWmState, netWmStateModal, wmClientLeader,
        netWmPid, motifWmHints, netActiveWindow;
};

// How long a connection may take, and what cuts the wait short.
struct ConnectLimits {
    std::chrono::milliseconds timeout{5000}; // for the server's answer to the connect
    int cancelFd = -1; // readable: give up at once (a signal handler writes it); -1: none
    // How long the end of the connection may take once the watchdog is armed.
    std::chrono::milliseconds teardownGrace{3000};
};

class XDisplay {
public:
    enum class Failure {
        None,
        NoDisplay, // none named, none there, or it refused the connection
        Silent,    // it took the connection and did not answer in time
        Unusable,  // it answered, but its screen cannot show the platform's pixels
        Cancelled, // the cancel descriptor became readable
    };

    // Connects to the display named (empty: $DISPLAY); null with a one-line reason
    // and what went wrong when no display answers in time or its screen will not do.
    // A server that never answers leaves a thread of its own waiting for it.
    static std::unique_ptr<XDisplay> Open(const std::string& name, std::string& error,
                                          const ConnectLimits& limits = {},
                                          Failure* failure = nullptr);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    xcb_connection_t* Connection() const { return connection; }
    xcb_screen_t* Screen() const { return screen; }
    const XAtoms& Atoms() const { return atoms; }
    xcb_key_symbols_t* KeySymbols() const { return keySymbols; }
    xcb_window_t Leader() const { return leader; }
    int Width() const { return screen->width_in_pixels; }
    int Height() const { return screen->height_in_pixels; }
    // Xft.dpi from the resources on the root window (what xrdb loads), 0 when unset.
    double ResourceDpi() const;
    // A round trip: the server has handled every request sent so far, so another
    // client sees their effect.
    void Sync() const;
    // Any thread: the connection has its teardown grace from now on to finish; after
    // it the socket is shut down and every X call returns at once with an error.
    void ArmWatchdog() const { watchdog->Arm(); }
    // The eventfd a signal handler writes to arm the watchdog.
    int WatchdogFd() const { return watchdog->ArmFd(); }

private:
    // The screen takes the platform's pixels (32-bit words, blue in the low byte) as
    // they are.
    bool ShowsArgb32() const;
    XDisplay(xcb_connection_t* connection, int screenNumber, std::chrono::milliseconds grace);
    xcb_atom_t Intern(const char* name) const;

    xcb_connection_t* connection;
    xcb_screen_t* screen = nullptr;
    XAtoms atoms{};
    xcb_key_symbols_t* keySymbols = nullptr;
    xcb_window_t leader = 0;
    std::unique_ptr<ConnectionWatchdog> watchdog;
};

#endif
