// What both front ends of the add-on's panel do alike, whatever draws it: open the
// panel, act on the panel's keys (PanelKeys.h) and on keys in its alerts, open the
// About alert in a thread of its own, close the panel, and tell when the front end is
// done. A front end translates its native events into these calls and draws; it runs
// the core in its own thread.
#ifndef EQHOST_UI_PANEL_CORE_H
#define EQHOST_UI_PANEL_CORE_H

#include "AboutThread.h"
#include "DSPPlugin.h"
#include "PanelHooks.h"

#include <SupportDefs.h>

#include <functional>

// Asks the plug-in for its panel with Prefs(false), gives its first slider the focus
// and returns the window that it opened; throws HostError when none appeared.
int32 OpenPanel(DSPPlugin& plugin);

class PanelCore {
public:
    // wake makes the front end ask Done again (called when the panel quits by itself).
    PanelCore(DSPPlugin& plugin, int32 panelWindow, PanelHooks hooks, std::function<void()> wake);
    // Dismisses an About alert still open and waits for its thread.
    ~PanelCore();
    PanelCore(const PanelCore&) = delete;
    PanelCore& operator=(const PanelCore&) = delete;

    int32 Window() const { return window; }
    const PanelHooks& Hooks() const { return hooks; }

    // A key byte in the panel window: the panel's own action for it, else the command's
    // hook; true when either used it.
    bool Key(int32 byte);
    // A key byte in an alert over the panel: Enter presses its default button (the
    // last), other keys go to the command's hook; true when used.
    bool AlertKey(int32 alert, int32 byte);
    // The panel closed as its close box does: the add-on saves and hides it and the
    // front end ends. A window without a close box cannot be closed by the user; the
    // host then leaves, and deleting the plug-in closes the window.
    void Close();
    // True once the front end should end: the panel closed or gone, a signal (SIGINT,
    // SIGTERM, SIGHUP) arrived, or the hooks say finished.
    bool Done() const;

private:
    int32 window;
    PanelHooks hooks;
    std::function<void()> wake;
    AboutThread about;
    bool quit = false;
};

#endif
