// The terminal front end of the add-on's panel: draws what the desktop shows of the
// panel window and acts on it only through the desktop, as a display server would.
// The keys: Tab and Shift+Tab go to the window as keys, Left and Right as Shift+Tab
// and Tab (focus moves); Up/Down press the arrow keys on the focused slider; + and -
// have the desktop drag it by 1 and 0 drag it to 0; a opens the About alert
// (About(false) in a thread of its own), q or Esc clicks the close box. Mouse presses,
// drags and releases go to the window as mouse messages at the points of the cells.
#ifndef EQHOST_TERM_PANEL_UI_H
#define EQHOST_TERM_PANEL_UI_H

#include "DSPPlugin.h"
#include "Drawing.h"
#include "Terminal.h"

#include <SupportDefs.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// What a command adds to the panel: status lines, keys of its own, an end.
struct PanelHooks {
    std::function<std::vector<std::string>()> status; // drawn under the panel
    std::vector<std::string> help;                    // key help items
    std::function<bool(int key)> key;                 // true when the key was used
    std::function<bool()> finished;                   // ends the front end when true
    // How long the front end may wait before it draws the status again (-1: until a
    // key, a change on the desktop or a write to the terminal's waker).
    std::function<int()> redrawMs;
};

// Asks the plug-in for its panel with Prefs(false), gives its first slider the focus
// and returns the window that it opened; throws HostError when none appeared.
int32 OpenPanel(DSPPlugin& plugin);

class PanelUi {
public:
    PanelUi(Terminal& terminal, DSPPlugin& plugin, int32 panelWindow, PanelHooks hooks = {});
    // Dismisses an About alert still open and waits for its thread.
    ~PanelUi();
    PanelUi(const PanelUi&) = delete;
    PanelUi& operator=(const PanelUi&) = delete;

    // The main thread: draws and handles keys, asleep between a key and a change on the
    // desktop, until the panel window has gone, the
    // hooks say finished, SIGINT, SIGTERM or SIGHUP arrived or the terminal hung up.
    void Run();

private:
    void HandleKey(int key, const Scene& scene);
    void HandleMouse(const Scene& scene);
    void Close();
    void OpenAbout();
    void DismissAbout();

    Terminal& terminal;
    DSPPlugin& plugin;
    int32 window;
    PanelHooks hooks;
    Layout layout;
    bool redraw = true;
    bool quit = false;
    int dragging = -1; // the slider a mouse drag moves

    std::thread aboutThread;
    std::atomic<bool> aboutOpen{false};
};

#endif
