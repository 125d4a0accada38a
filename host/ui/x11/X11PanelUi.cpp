#include "X11PanelUi.h"

#include "Signals.h"

X11PanelUi::X11PanelUi(XDisplay& d, DSPPlugin& plugin, int32 panelWindow, PanelHooks hooks)
    : display(d),
      frontEnd(d, {[this](int32 w, PlatformKey k) { return OnKey(w, k); },
                   [this](int32 w) { return OnClose(w); }, [this] { return core.Done(); }}),
      core(plugin, panelWindow, std::move(hooks), [this] { frontEnd.Wake(); }) {}

void X11PanelUi::Run() {
    SetInterruptWakeFd(frontEnd.WakeFd());
    X11FrontEnd::End end = frontEnd.Run();
    SetInterruptWakeFd(-1);
    // What follows (the windows taken down, the X11 front end's last round trip) may
    // not wait for a server that stopped answering.
    display.ArmWatchdog();
    if (end == X11FrontEnd::End::DisplayLost) {
        lost = !InterruptSignal();
        core.Close();
    }
}

bool X11PanelUi::OnKey(int32 w, PlatformKey key) {
    return w == core.Window() ? core.Key(key.byte) : core.AlertKey(w, key.byte);
}

bool X11PanelUi::OnClose(int32 w) {
    // The panel closes as q does; an alert's close is the front end's (its default
    // button).
    if (w != core.Window())
        return false;
    core.Close();
    return true;
}
