#include "PanelUi.h"

#include "Errors.h"
#include "Signals.h"

#include <InterfaceDefs.h>

#include <curses.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace {

constexpr int kEscape = 27;

const std::vector<std::string> kPanelHelp = {
    "Left/Right/Tab: band", "Up/Down: step", "+/-: by 1", "0: zero", "a: About", "q/Esc: close",
};

} // namespace

int32 OpenPanel(DSPPlugin& plugin) {
    std::set<int32> before;
    for (const desktop::WindowInfo& w : desktop::Windows())
        before.insert(w.id);
    plugin.Prefs(false);
    for (const desktop::WindowInfo& w : desktop::Windows())
        if (!before.count(w.id))
            return w.id;
    throw HostError("the add-on opened no panel window");
}

PanelUi::PanelUi(Terminal& term, DSPPlugin& p, int32 panelWindow, PanelHooks h)
    : terminal(term), plugin(p), window(panelWindow), hooks(std::move(h)) {}

PanelUi::~PanelUi() {
    DismissAbout();
}

void PanelUi::Run() {
    Scene last;
    Footer lastFooter;
    Scene scene = ReadScene(window);
    if (scene.focus < 0 && !scene.sliders.empty())
        desktop::Focus(window, scene.sliders[0].info.id);
    while (!quit) {
        if (InterruptSignal() || terminal.Gone())
            break;
        scene = ReadScene(window);
        if (!scene.hasPanel || (hooks.finished && hooks.finished()))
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
        const desktop::AlertInfo& alert = scene.alerts.back();
        if (key == '\r' || key == '\n' || key == KEY_ENTER) {
            if (!alert.buttons.empty())
                desktop::PressAlertButton(alert.id, static_cast<int32>(alert.buttons.size()) - 1);
        } else if (hooks.key)
            hooks.key(key);
        return;
    }
    // A panel too small to be drawn takes only the keys that close it or redraw.
    bool hidden = scene.hasPanel && !layout.fits;
    if (hidden && key != KEY_RESIZE && key != 12 && key != 'q' && key != 'Q' && key != kEscape)
        return;
    switch (key) {
    case KEY_RESIZE:
        clearok(curscr, TRUE); // paint every cell anew at the new size
        redraw = true;
        return;
    case KEY_MOUSE:
        HandleMouse(scene);
        return;
    case KEY_LEFT:
    case KEY_BTAB:
        MoveFocus(scene, -1);
        return;
    case KEY_RIGHT:
    case '\t':
        MoveFocus(scene, 1);
        return;
    case KEY_UP:
        desktop::PressKey(window, B_UP_ARROW);
        return;
    case KEY_DOWN:
        desktop::PressKey(window, B_DOWN_ARROW);
        return;
    case '+':
    case '=':
        DragFocused(scene, 1, true);
        return;
    case '-':
    case '_':
        DragFocused(scene, -1, true);
        return;
    case '0':
        DragFocused(scene, 0, false);
        return;
    case 'a':
    case 'A':
        OpenAbout();
        return;
    case 'q':
    case 'Q':
    case kEscape:
        Close();
        return;
    case 12: // Ctrl-L
        clearok(curscr, TRUE);
        redraw = true;
        return;
    default:
        if (hooks.key)
            hooks.key(key);
    }
}

void PanelUi::MoveFocus(const Scene& scene, int step) {
    int count = static_cast<int>(scene.sliders.size());
    if (count == 0)
        return;
    int next = scene.focus < 0 ? 0 : ((scene.focus + step) % count + count) % count;
    desktop::Focus(window, scene.sliders[static_cast<size_t>(next)].info.id);
}

void PanelUi::DragFocused(const Scene& scene, int value, bool relative) {
    if (scene.focus < 0)
        return;
    const desktop::SliderInfo& s = scene.sliders[static_cast<size_t>(scene.focus)].info;
    desktop::DragSlider(window, s.id, relative ? s.value + value : value);
}

void PanelUi::HandleMouse(const Scene& scene) {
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
    if (press || (release && dragging < 0)) {
        dragging = -1;
        if (event.y == layout.closeRow && event.x >= layout.closeFirst &&
            event.x <= layout.closeLast) {
            if (release) // the close box acts when the button is let go over it
                Close();
            return;
        }
        for (size_t i = 0; i < layout.sliders.size() && i < scene.sliders.size(); i++) {
            const SliderLayout& l = layout.sliders[i];
            if (event.x >= l.firstColumn && event.x <= l.lastColumn && event.y >= l.labelRow &&
                event.y <= l.valueRow) {
                dragging = static_cast<int>(i);
                desktop::Focus(window, scene.sliders[i].info.id);
                break;
            }
        }
        if (dragging < 0)
            return;
        // A press on the label or the value picks the slider without moving it.
        auto at = static_cast<size_t>(dragging);
        const SliderLayout& l = layout.sliders[at];
        if (event.y > l.labelRow && event.y < l.valueRow)
            desktop::DragSlider(window, scene.sliders[at].info.id,
                                ValueAtRow(l, scene.sliders[at].info, event.y));
    } else if (dragging >= 0 && dragging < static_cast<int>(scene.sliders.size())) {
        // Dragging: the thumb follows the pointer, held at the ends of the bar.
        auto at = static_cast<size_t>(dragging);
        const desktop::SliderInfo& s = scene.sliders[at].info;
        desktop::DragSlider(window, s.id, ValueAtRow(layout.sliders[at], s, event.y));
    }
    if (release)
        dragging = -1;
}

void PanelUi::Close() {
    // A window without a close box cannot be closed by the user; the host then leaves,
    // and deleting the plug-in closes the window.
    if (!desktop::ClickCloseBox(window))
        quit = true;
}

void PanelUi::OpenAbout() {
    if (aboutOpen.load())
        return;
    if (aboutThread.joinable())
        aboutThread.join();
    aboutOpen.store(true);
    aboutThread = std::thread([this] {
        plugin.About(false);
        aboutOpen.store(false);
    });
}

void PanelUi::DismissAbout() {
    // The About thread runs in the image, which must stay loaded until it returns:
    // press the alert's button for the user, as the host is leaving.
    for (int tries = 0; aboutOpen.load() && tries < 1000; tries++) {
        for (int32 alert : desktop::Alerts()) {
            desktop::AlertInfo info;
            if (desktop::GetAlert(alert, &info) && !info.buttons.empty())
                desktop::PressAlertButton(alert, static_cast<int32>(info.buttons.size()) - 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (aboutThread.joinable())
        aboutThread.join();
}
