// The add-on's panel in the front end a command has: as X11 windows when there is a
// display, else in the terminal. The command hands both the same hooks and learns how
// the panel ended the same way.
#ifndef EQHOST_UI_PANEL_FRONT_END_H
#define EQHOST_UI_PANEL_FRONT_END_H

#include "DSPPlugin.h"
#include "PanelHooks.h"
#include "PanelUi.h"
#include "Terminal.h"
#include "X11PanelUi.h"
#include "XDisplay.h"

#include <optional>

class PanelFrontEnd {
public:
    // Opens the plug-in's panel (OpenPanel) on the display, or in the terminal when
    // display is null (terminal is then required).
    PanelFrontEnd(XDisplay* display, Terminal* terminal, DSPPlugin& plugin, PanelHooks hooks);
    PanelFrontEnd(const PanelFrontEnd&) = delete;
    PanelFrontEnd& operator=(const PanelFrontEnd&) = delete;

    // Until the panel closes or goes, the hooks say finished, a signal arrives, or the
    // display or the terminal goes away.
    void Run();
    // Any thread, until the front end goes: makes Run ask the hooks again and draw
    // what changed.
    void Wake();
    // The front end draws the hooks' status (the terminal's does).
    bool ShowsStatus() const { return terminal != nullptr; }
    // Run ended because the connection to the display was lost (not by a signal).
    bool DisplayLost() const { return x11 && x11->DisplayLost(); }
    // Run ended because the terminal hung up.
    bool HungUp() const { return terminal && terminal->Gone(); }

private:
    Terminal* terminal;
    std::optional<X11PanelUi> x11;
    std::optional<PanelUi> term;
};

#endif
