#include "PanelUi.h"

#include "HostError.h"
#include "PanelKeys.h"
#include "Signals.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>

#include <curses.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>

namespace {

const std::vector<std::string> kPanelHelp = {
    "Left/Right/Tab: band", "Up/Down: step", "+/-: by 1", "0: zero", "a: About", "q/Esc: close",
};

} // namespace

int32 OpenPanel(DSPPlugin& plugin) {
    std::set<int32> before;
    for (const desktop::WindowInfo& w : desktop::Windows())
        before.insert(w.id);
    plugin.Prefs(false);
    for (const desktop::WindowInfo& w : desktop::Windows()) {
        if (before.count(w.id))
            continue;
        // The first slider has the focus when the panel opens, so that the keys work
        // at once; the kit gives a new window no focus of its own.
        std::vector<desktop::SliderInfo> sliders = desktop::Sliders(w.id);
        bool focused = false;
        for (const desktop::SliderInfo& s : sliders)
            focused = focused || s.focus;
        if (!focused && !sliders.empty())
            desktop::Focus(w.id, sliders.front().id);
        return w.id;
    }
    throw HostError("the add-on opened no panel window");
}

PanelUi::PanelUi(Terminal& term, DSPPlugin& p, int32 panelWindow, PanelHooks h)
    : terminal(term), plugin(p), window(panelWindow), hooks(std::move(h)) {}

PanelUi::~PanelUi() {
    DismissAbout();
}

void PanelUi::Run() {
    // The desktop says when a window drew, appeared or went; a signal wakes the wait.
    std::shared_ptr<Terminal::Waker> waker = terminal.GetWaker();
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
        int key = terminal.NextKey(hooks.redrawMs ? hooks.redrawMs() : -1);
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
    switch (PanelActionForKey(key)) {
    case PanelAction::DragUp:
        desktop::DragFocusedSliderBy(window, 1);
        return;
    case PanelAction::DragDown:
        desktop::DragFocusedSliderBy(window, -1);
        return;
    case PanelAction::DragToZero:
        desktop::DragFocusedSliderTo(window, 0);
        return;
    case PanelAction::About:
        OpenAbout();
        return;
    case PanelAction::Close:
        Close();
        return;
    case PanelAction::None:
        if (hooks.key)
            hooks.key(key);
        return;
    }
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
    bool pressHere = press || (release && dragging < 0);
    if (pressHere) {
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
