// The system colours.

#include <InterfaceDefs.h>

// Alpha is 0, yet red, green and blue are not, so this value stays distinct from a zeroed
// rgb_color.
const rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};

// Every answer is a constant from this table: nothing is stored, so the function needs no lock and
// gives a colour the same value at each call. Views that keep a returned colour hold a plain copy
// of it.
rgb_color ui_color(color_which which) {
    switch (which) {
    case B_PANEL_BACKGROUND_COLOR:
        return make_color(216, 216, 216);
    case B_MENU_BACKGROUND_COLOR:
        return make_color(216, 216, 216);
    case B_WINDOW_TAB_COLOR:
        return make_color(255, 203, 0);
    case B_KEYBOARD_NAVIGATION_COLOR:
        return make_color(0, 0, 229);
    case B_DESKTOP_COLOR:
        return make_color(51, 102, 152);
    case B_MENU_SELECTION_BACKGROUND_COLOR:
        return make_color(168, 168, 168);
    case B_MENU_ITEM_TEXT_COLOR:
        return make_color(0, 0, 0);
    case B_MENU_SELECTED_ITEM_TEXT_COLOR:
        return make_color(0, 0, 0);
    case B_PANEL_TEXT_COLOR:
        return make_color(0, 0, 0);
    case B_DOCUMENT_BACKGROUND_COLOR:
        return make_color(255, 255, 255);
    case B_DOCUMENT_TEXT_COLOR:
        return make_color(0, 0, 0);
    case B_CONTROL_BACKGROUND_COLOR:
        return make_color(245, 245, 245);
    case B_CONTROL_TEXT_COLOR:
        return make_color(0, 0, 0);
    case B_CONTROL_BORDER_COLOR:
        return make_color(0, 0, 0);
    case B_CONTROL_HIGHLIGHT_COLOR:
        return make_color(102, 152, 203);
    }
    // Reached by a value that has no case above; it gets black, not an error.
    return make_color(0, 0, 0);
}
