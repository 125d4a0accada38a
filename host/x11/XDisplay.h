// A connection to an X display: the screen, the atoms the windows' hints need, the
// keyboard map and the client leader, an unmapped window that stands for eqhost (it
// has no X window of its own) as the owner and group of every window it shows.
// One thread uses a connection at a time; X errors come back as values, never as an
// exit, so a lost display ends the front end and not the program.
#ifndef EQHOST_X11_XDISPLAY_H
#define EQHOST_X11_XDISPLAY_H

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <memory>
#include <string>

struct XAtoms {
    xcb_atom_t wmProtocols, wmDeleteWindow, netWmName, utf8String, netWmWindowType,
        netWmWindowTypeUtility, netWmWindowTypeDialog, netWmState, netWmStateModal, wmClientLeader,
        netWmPid, motifWmHints, netActiveWindow;
};

class XDisplay {
public:
    // Connects to the display named (empty: $DISPLAY); null with a one-line reason
    // when no display answers.
    static std::unique_ptr<XDisplay> Open(const std::string& name, std::string& error);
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

private:
    // The screen takes the platform's pixels (32-bit words, blue in the low byte) as
    // they are.
    bool ShowsArgb32() const;
    XDisplay(xcb_connection_t* connection, int screenNumber);
    xcb_atom_t Intern(const char* name) const;

    xcb_connection_t* connection;
    xcb_screen_t* screen = nullptr;
    XAtoms atoms{};
    xcb_key_symbols_t* keySymbols = nullptr;
    xcb_window_t leader = 0;
};

#endif
