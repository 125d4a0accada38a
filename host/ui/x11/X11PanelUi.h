// The add-on's panel as X11 windows: the X11 front end over the desktop, with the
// panel's keys (PanelCore). In the panel: Tab/Right and Shift+Tab/Left move the focus,
// Up/Down step the focused slider (the kit's key handling), + and - move it by 1 and 0
// sets it to 0, a opens the About alert, q or Esc closes the panel, as the window
// manager's close does; Enter in the alert presses its button. The mouse goes to the
// windows as it is.
#ifndef EQHOST_X11_PANEL_UI_H
#define EQHOST_X11_PANEL_UI_H

#include "DSPPlugin.h"
#include "PanelCore.h"
#include "X11FrontEnd.h"
#include "XDisplay.h"

class X11PanelUi {
public:
    // Of the hooks it takes the keys and the end.
    X11PanelUi(XDisplay& display, DSPPlugin& plugin, int32 panelWindow, PanelHooks hooks = {});
    X11PanelUi(const X11PanelUi&) = delete;
    X11PanelUi& operator=(const X11PanelUi&) = delete;

    // Shows the windows and handles the mouse and keys until the panel window has
    // gone, the hooks say finished, SIGINT, SIGTERM or SIGHUP arrived or the display
    // went away (the panel is then closed, so its gains are kept). From its end the
    // connection's teardown is bounded by the display's watchdog.
    void Run();
    // Run ended because the connection to the display was lost (not by a signal).
    bool DisplayLost() const { return lost; }
    // Any thread: makes Run ask the hooks again.
    void Wake() { frontEnd.Wake(); }

private:
    bool OnKey(int32 window, PlatformKey key);
    bool OnClose(int32 window);

    XDisplay& display;
    X11FrontEnd frontEnd;
    // Gone before the front end: an About alert still open is dismissed while the
    // windows are still shown.
    PanelCore core;
    bool lost = false;
};

#endif
