// What a command adds to the panel, the same for both front ends: status lines, keys of
// its own, an end. The terminal front end draws the status and the help under the
// panel; the X11 one has no place for them and takes the keys and the end alone. A
// front end asks them again only when woken: a command whose status changes wakes it.
#ifndef EQHOST_UI_PANEL_HOOKS_H
#define EQHOST_UI_PANEL_HOOKS_H

#include <functional>
#include <string>
#include <vector>

struct PanelHooks {
    std::function<std::vector<std::string>()> status; // drawn under the panel
    std::vector<std::string> help;                    // key help items
    std::function<bool(int key)> key;                 // true when the key was used
    std::function<bool()> finished;                   // ends the front end when true
};

#endif
