#include "X11PanelUi.h"

#include "PanelKeys.h"
#include "Signals.h"

#include <Desktop.h>
#include <InterfaceDefs.h>

X11PanelUi::X11PanelUi(XDisplay& d, DSPPlugin& plugin, int32 panelWindow, X11PanelHooks h)
    : display(d), window(panelWindow), hooks(std::move(h)), about(plugin),
      frontEnd(d, {[this](int32 w, PlatformKey k) { return OnKey(w, k); }, nullptr,
                   [this] {
                       desktop::WindowInfo info;
                       return quit || InterruptSignal() || !desktop::GetWindow(window, &info) ||
                              (hooks.finished && hooks.finished());
                   }}) {}

X11PanelUi::~X11PanelUi() {
    about.Dismiss();
}

void X11PanelUi::Run() {
    SetInterruptWakeFd(frontEnd.WakeFd());
    X11FrontEnd::End end = frontEnd.Run();
    SetInterruptWakeFd(-1);
    // What follows (the windows taken down, the X11 front end's last round trip) may
    // not wait for a server that stopped answering.
    display.ArmWatchdog();
    if (end == X11FrontEnd::End::DisplayLost) {
        lost = !InterruptSignal();
        Close();
    }
}

bool X11PanelUi::OnKey(int32 w, PlatformKey key) {
    if (w != window) {
        // An alert: Enter presses its default button, the last one.
        desktop::AlertInfo alert;
        if (key.byte == B_ENTER && desktop::GetAlert(w, &alert) && !alert.buttons.empty()) {
            desktop::PressAlertButton(w, static_cast<int32>(alert.buttons.size()) - 1);
            return true;
        }
        return hooks.key && hooks.key(key.byte);
    }
    switch (PanelActionForKey(key.byte)) {
    // A drag of the focused slider's thumb, as the terminal front end does.
    case PanelAction::DragUp:
        desktop::DragFocusedSliderBy(window, 1);
        return true;
    case PanelAction::DragDown:
        desktop::DragFocusedSliderBy(window, -1);
        return true;
    case PanelAction::DragToZero:
        desktop::DragFocusedSliderTo(window, 0);
        return true;
    case PanelAction::About:
        about.Open();
        return true;
    case PanelAction::Close:
        Close();
        return true;
    case PanelAction::None:
        break;
    }
    return hooks.key && hooks.key(key.byte);
}

void X11PanelUi::Close() {
    // A window without a close box cannot be closed by the user; the host then leaves,
    // and deleting the plug-in closes the window.
    if (!desktop::ClickCloseBox(window)) {
        quit = true;
        frontEnd.Wake();
    }
}
