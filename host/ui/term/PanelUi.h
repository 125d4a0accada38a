// The terminal front end of the add-on's panel: draws what the desktop shows of the
// panel window and acts on it only through the desktop, as a display server would.
// The keys: Tab and Shift+Tab go to the window as keys, Left and Right as Shift+Tab
// and Tab (focus moves); Up/Down press the arrow keys on the focused slider; + and -
// have the desktop drag it by 1 and 0 drag it to 0; a opens the About alert
// (About(false) in a thread of its own), q or Esc clicks the close box: the panel's
// keys are PanelCore's, as in the X11 front end. Mouse presses, drags and releases go
// to the window as mouse messages at the points of the cells.
#ifndef EQHOST_TERM_PANEL_UI_H
#define EQHOST_TERM_PANEL_UI_H

#include "DSPPlugin.h"
#include "Drawing.h"
#include "PanelCore.h"
#include "Terminal.h"

#include <SupportDefs.h>

class PanelUi {
public:
    PanelUi(Terminal& terminal, DSPPlugin& plugin, int32 panelWindow, PanelHooks hooks = {});
    PanelUi(const PanelUi&) = delete;
    PanelUi& operator=(const PanelUi&) = delete;

    // The main thread: draws and handles keys, asleep between a key and a change on the
    // desktop, until the panel window has gone, the
    // hooks say finished, SIGINT, SIGTERM or SIGHUP arrived or the terminal hung up.
    void Run();

private:
    void HandleKey(int key, const Scene& scene);
    void HandleMouse(const Scene& scene);

    Terminal& terminal;
    PanelCore core;
    Layout layout;
    bool redraw = true;
    int dragging = -1; // the slider a mouse drag moves
};

#endif
