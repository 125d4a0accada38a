/*
 * Turns key bytes into slider drags, the About alert or closing, and tells the front end when to
 * end. OpenPanel comes first, as the window it returns is what a PanelCore is built on. Keys that
 * the panel or its alert does not use fall through to the command's hook, and Close and Done work
 * together through the quit flag.
 */
#include "PanelCore.h"

#include "HostError.h"
#include "PanelKeys.h"
#include "Signals.h"

#include <Desktop.h>
#include <InterfaceDefs.h>

#include <set>
#include <vector>

int32 OpenPanel(DSPPlugin& plugin) {
    // The new window is known only by its id being absent from this set, so the set must be filled
    // before Prefs.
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

PanelCore::PanelCore(DSPPlugin& plugin, int32 panelWindow, PanelHooks h, std::function<void()> w)
    : window(panelWindow), hooks(std::move(h)), wake(std::move(w)), about(plugin) {}

PanelCore::~PanelCore() {
    about.Dismiss();
}

bool PanelCore::Key(int32 byte) {
    switch (PanelActionForKey(byte)) {
    // A drag of the focused slider's thumb, as a person's mouse would.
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
    // The hook is optional, and calling an empty std::function would throw.
    return hooks.key && hooks.key(byte);
}

bool PanelCore::AlertKey(int32 alert, int32 byte) {
    if (byte == B_ENTER && desktop::PressAlertDefaultButton(alert))
        return true;
    return hooks.key && hooks.key(byte);
}

void PanelCore::Close() {
    if (!desktop::ClickCloseBox(window)) {
        quit = true;
        // Setting quit changes nothing on the desktop, so the front end must be told to ask Done
        // again.
        if (wake)
            wake();
    }
}

bool PanelCore::Done() const {
    desktop::WindowInfo info;
    // The window no longer being found counts as closed, whoever closed it.
    return quit || InterruptSignal() || !desktop::GetWindow(window, &info) ||
           (hooks.finished && hooks.finished());
}
