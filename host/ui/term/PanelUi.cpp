#include "PanelUi.h"

#include "PanelKeys.h"
#include "Signals.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>

#include <curses.h>

#include <memory>

namespace {

const std::vector<std::string> kPanelHelp = {
    "Left/Right/Tab: band", "Up/Down: step", "+/-: by 1", "0: zero", "a: About", "q/Esc: close",
};

} // namespace

PanelUi::PanelUi(Terminal& term, DSPPlugin& plugin, int32 panelWindow, PanelHooks hooks)
    : terminal(term), core(plugin, panelWindow, std::move(hooks), nullptr) {}

void PanelUi::Run() {
    // The desktop says when a window drew, appeared or went; a signal wakes the wait.
    std::shared_ptr<Waker> waker = terminal.GetWaker();
    desktop::SetChangeListener([waker] { waker->Wake(); });
    SetInterruptWakeFd(waker->fd);
    struct Unhook {
        ~Unhook() {
            SetInterruptWakeFd(-1);
            desktop::SetChangeListener(nullptr);
        }
    } unhook;
    Scene last;
    Footer lastFooter;
    Scene scene;
    const PanelHooks& hooks = core.Hooks();
    while (!core.Done() && !terminal.Gone()) {
        scene = ReadScene(core.Window());
        if (!scene.hasPanel)
            break;
        Footer footer;
        if (hooks.status)
            footer.status = hooks.status();
        if (scene.alerts.empty())
            footer.help = kPanelHelp;
        else if (!scene.alerts.back().buttons.empty())
            footer.help = {"Enter: press \"" + scene.alerts.back().buttons.back() + "\""};
        footer.help.insert(footer.help.end(), hooks.help.begin(), hooks.help.end());
        if (redraw || !SameScene(scene, last) || footer.status != lastFooter.status ||
            footer.help != lastFooter.help) {
            layout = DrawScene(scene, footer);
            refresh();
            last = scene;
            lastFooter = footer;
            redraw = false;
        }
        int key = terminal.NextKey();
        if (key >= 0)
            HandleKey(key, scene);
    }
}

void PanelUi::HandleKey(int key, const Scene& scene) {
    if (!scene.alerts.empty() && key != KEY_RESIZE && key != KEY_MOUSE && key != 12) {
        // An alert is modal: Enter presses its default button, the last one.
        bool enter = key == '\r' || key == '\n' || key == KEY_ENTER;
        core.AlertKey(scene.alerts.back().id, enter ? B_ENTER : key);
        return;
    }
    // A panel too small to be drawn takes only the keys that close it or redraw.
    int32 window = core.Window();
    bool hidden = scene.hasPanel && !layout.fits;
    if (hidden && key != KEY_RESIZE && key != 12 && PanelActionForKey(key) != PanelAction::Close)
        return;
    switch (key) {
    case KEY_RESIZE:
        clearok(curscr, TRUE); // paint every cell anew at the new size
        redraw = true;
        return;
    case KEY_MOUSE:
        HandleMouse(scene);
        return;
    // Left and Right move the focus as Shift+Tab and Tab do; a vertical slider's own
    // keys are Up and Down.
    case KEY_LEFT:
    case KEY_BTAB:
        desktop::PressKey(window, B_TAB, B_SHIFT_KEY);
        return;
    case KEY_RIGHT:
    case '\t':
        desktop::PressKey(window, B_TAB);
        return;
    case KEY_UP:
        desktop::PressKey(window, B_UP_ARROW);
        return;
    case KEY_DOWN:
        desktop::PressKey(window, B_DOWN_ARROW);
        return;
    case 12: // Ctrl-L
        clearok(curscr, TRUE);
        redraw = true;
        return;
    default:
        break;
    }
    core.Key(key);
}

void PanelUi::HandleMouse(const Scene& scene) {
    int32 window = core.Window();
    MEVENT event;
    if (getmouse(&event) != OK || (!layout.fits && scene.alerts.empty()))
        return;
    bool press = event.bstate & BUTTON1_PRESSED;
    bool release = event.bstate & BUTTON1_RELEASED;
    if (!scene.alerts.empty()) {
        // A button acts when the mouse button is let go over it.
        for (size_t i = 0; release && i < layout.alertButtons.size(); i++) {
            const ButtonLayout& b = layout.alertButtons[i];
            if (event.y == b.row && event.x >= b.firstColumn && event.x <= b.lastColumn)
                desktop::PressAlertButton(scene.alerts.back().id, static_cast<int32>(i));
        }
        return;
    }
    // A press and its release that came in together may be reported as the release
    // alone; it then counts as both.
    bool pressHere = press || (release && dragging < 0);
    if (pressHere) {
        dragging = -1;
        if (event.y == layout.closeRow && event.x >= layout.closeFirst &&
            event.x <= layout.closeLast) {
            if (release) // the close box acts when the button is let go over it
                core.Close();
            return;
        }
        for (size_t i = 0; i < layout.sliders.size() && i < scene.sliders.size(); i++) {
            const SliderLayout& l = layout.sliders[i];
            if (event.x >= l.firstColumn && event.x <= l.lastColumn && event.y >= l.labelRow &&
                event.y <= l.valueRow) {
                dragging = static_cast<int>(i);
                break;
            }
        }
        if (dragging < 0)
            return;
    }
    if (dragging < 0 || dragging >= static_cast<int>(scene.sliders.size()))
        return;
    // The cell becomes a point on the slider in the window, and the press, the moves
    // and the release go to the window as the platform's mouse messages: the slider
    // itself turns them into a value.
    auto at = static_cast<size_t>(dragging);
    BPoint where = PointAtCell(layout.sliders[at], scene.sliders[at], event.y);
    if (pressHere)
        desktop::PostMouse(window, B_MOUSE_DOWN, where, B_PRIMARY_MOUSE_BUTTON);
    else if (!release)
        desktop::PostMouse(window, B_MOUSE_MOVED, where, B_PRIMARY_MOUSE_BUTTON);
    if (release) {
        desktop::PostMouse(window, B_MOUSE_UP, where, 0);
        dragging = -1;
    }
}
