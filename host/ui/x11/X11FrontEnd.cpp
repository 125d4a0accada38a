#include "X11FrontEnd.h"

#include "Waker.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>

#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

X11FrontEnd::X11FrontEnd(XDisplay& d, Hooks h)
    : display(d), hooks(std::move(h)), scale(desktop::Scale()), waker(std::make_shared<Waker>()) {
    std::shared_ptr<Waker> w = waker;
    desktop::SetChangeListener([w] { w->Wake(); });
}

X11FrontEnd::~X11FrontEnd() {
    desktop::SetChangeListener(nullptr);
    shown.clear();
    if (!xcb_connection_has_error(display.Connection()))
        display.Sync();
}

void X11FrontEnd::Stop() {
    stop.store(true);
    waker->Wake();
}

void X11FrontEnd::Wake() {
    waker->Wake();
}

int X11FrontEnd::WakeFd() const {
    return waker->fd;
}

X11FrontEnd::End X11FrontEnd::Run() {
    xcb_connection_t* c = display.Connection();
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {waker->fd, POLLIN, 0}};
    bool changed = true;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            Handle(event);
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return End::DisplayLost;
        if (stop.load())
            return End::Stopped;
        if (changed) {
            Refresh();
            changed = false;
            if (hooks.done && hooks.done())
                return End::Done;
        }
        xcb_flush(c);
        // A request that waited for its reply may have read events into xcb's queue,
        // where poll cannot see them.
        if (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) {
            Handle(event);
            std::free(event);
            continue;
        }
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return End::DisplayLost;
        if (fds[1].revents & POLLIN)
            waker->Take();
        // A signal interrupts poll without an event: look again in any case.
        changed = changed || (fds[1].revents & POLLIN) || !(fds[0].revents & POLLIN);
        // X events may change what the platform shows too (a click, a key); the
        // desktop then says so through the eventfd.
    }
}

void X11FrontEnd::Refresh() {
    std::vector<desktop::WindowInfo> windows = desktop::Windows();
    // Which windows are alerts is asked only when one is new: the question takes each
    // window's lock, which a window holds while it draws or handles input.
    std::set<int32> alerts;
    bool alertsKnown = false;
    std::set<int32> live;
    for (const desktop::WindowInfo& info : windows) {
        live.insert(info.id);
        bool visible = !info.hidden && !info.minimized;
        auto it = shown.find(info.id);
        if (it == shown.end()) {
            if (!visible)
                continue;
            if (!alertsKnown) {
                std::vector<int32> alertList = desktop::Alerts();
                alerts.insert(alertList.begin(), alertList.end());
                alertsKnown = true;
            }
            Shown entry;
            entry.alert = alerts.count(info.id) > 0;
            XTopLevel::Kind kind = entry.alert                           ? XTopLevel::Kind::Dialog
                                   : info.look == B_FLOATING_WINDOW_LOOK ? XTopLevel::Kind::Utility
                                                                         : XTopLevel::Kind::Normal;
            // An alert stays above the window that was there before it (the panel).
            xcb_window_t owner = 0;
            if (entry.alert)
                for (const auto& [id, other] : shown)
                    if (!other.alert)
                        owner = other.window->Id();
            entry.window = std::make_unique<XTopLevel>(display, info, scale, kind, owner);
            it = shown.emplace(info.id, std::move(entry)).first;
            windowsMade++;
        }
        Shown& entry = it->second;
        entry.window->Update(info);
        std::vector<desktop::WindowCall> calls = desktop::Calls(info.id);
        size_t shows =
            static_cast<size_t>(std::count(calls.begin(), calls.end(), desktop::WindowCall::Show));
        if (!visible) {
            entry.window->Unmap();
        } else {
            if (!entry.window->Mapped()) {
                entry.window->Map();
                entry.exposed = true;
            }
            // Shown again: brought forward. Mapping alone keeps a window's place in the
            // stack, and a hide and show may both have come between two looks.
            if (shows > entry.shows)
                entry.window->Raise();
            entry.shows = shows;
        }
        // The window's own pixels, kept: the snapshot copies only a new drawing.
        if (visible && desktop::Snapshot(info.id, &entry.pixels)) {
            entry.window->Present(entry.pixels, entry.exposed);
            entry.exposed = false;
        }
    }
    for (auto it = shown.begin(); it != shown.end();)
        it = live.count(it->first) ? std::next(it) : shown.erase(it);
}

int32 X11FrontEnd::PlatformWindow(xcb_window_t window) const {
    for (const auto& [id, entry] : shown)
        if (entry.window->Id() == window)
            return id;
    return 0;
}

void X11FrontEnd::Handle(xcb_generic_event_t* event) {
    // The high bit marks an event another client sent (SendEvent): taken all the same.
    switch (event->response_type & ~0x80) {
    case XCB_EXPOSE: {
        auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
        for (auto& [id, entry] : shown)
            if (entry.window->Id() == e->window)
                entry.exposed = true;
        waker->Wake();
        break;
    }
    case XCB_KEY_PRESS:
        OnKey(*reinterpret_cast<xcb_key_press_event_t*>(event));
        break;
    case XCB_BUTTON_PRESS: {
        auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
        if (e->detail == XCB_BUTTON_INDEX_1)
            OnButton(e->event, B_MOUSE_DOWN, e->event_x, e->event_y, e->state);
        else
            OnWheel(e->event, e->detail, e->event_x, e->event_y);
        break;
    }
    case XCB_BUTTON_RELEASE: {
        auto* e = reinterpret_cast<xcb_button_release_event_t*>(event);
        if (e->detail == XCB_BUTTON_INDEX_1)
            OnButton(e->event, B_MOUSE_UP, e->event_x, e->event_y, e->state);
        break;
    }
    case XCB_MOTION_NOTIFY: {
        auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        OnButton(e->event, B_MOUSE_MOVED, e->event_x, e->event_y, e->state);
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (e->type == display.Atoms().wmProtocols &&
            e->data.data32[0] == display.Atoms().wmDeleteWindow)
            OnClose(e->window);
        break;
    }
    case XCB_DESTROY_NOTIFY:
        OnDestroyed(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
        break;
    case XCB_MAPPING_NOTIFY:
        // xdotool, for one, maps a spare key code to a key it needs.
        xcb_refresh_keyboard_mapping(display.KeySymbols(),
                                     reinterpret_cast<xcb_mapping_notify_event_t*>(event));
        break;
    default:
        break;
    }
}

void X11FrontEnd::OnKey(const xcb_key_press_event_t& event) {
    int32 window = PlatformWindow(event.event);
    if (!window)
        return;
    bool shift = event.state & XCB_MOD_MASK_SHIFT;
    xcb_keysym_t keysym = xcb_key_symbols_get_keysym(display.KeySymbols(), event.detail, shift);
    if (keysym == XCB_NO_SYMBOL)
        keysym = xcb_key_symbols_get_keysym(display.KeySymbols(), event.detail, 0);
    PlatformKey key = KeyForKeysym(keysym, shift);
    if (!key.byte)
        return; // Shift itself, function keys ...
    if (hooks.key && hooks.key(window, key))
        return;
    desktop::PostKey(window, key.byte, key.modifiers);
}

void X11FrontEnd::OnButton(xcb_window_t xWindow, uint32 what, int x, int y, uint16_t state) {
    int32 window = PlatformWindow(xWindow);
    if (!window)
        return;
    // The state is the one before the event: a press holds the button from now on, a
    // release no longer does.
    bool held = what == B_MOUSE_DOWN || (what == B_MOUSE_MOVED && (state & XCB_BUTTON_MASK_1));
    uint32 modifiers = (state & XCB_MOD_MASK_SHIFT) ? B_SHIFT_KEY : 0;
    BPoint where(static_cast<float>(x / scale), static_cast<float>(y / scale));
    desktop::PostMouse(window, what, where, held ? B_PRIMARY_MOUSE_BUTTON : 0, modifiers);
}

void X11FrontEnd::OnWheel(xcb_window_t xWindow, int button, int x, int y) {
    // X reports a wheel notch as a press of button 4 (up), 5 (down), 6 (left) or 7
    // (right).
    float dx = 0, dy = 0;
    switch (button) {
    case 4:
        dy = -1;
        break;
    case 5:
        dy = 1;
        break;
    case 6:
        dx = -1;
        break;
    case 7:
        dx = 1;
        break;
    default:
        return;
    }
    int32 window = PlatformWindow(xWindow);
    if (!window)
        return;
    BPoint where(static_cast<float>(x / scale), static_cast<float>(y / scale));
    desktop::PostWheel(window, where, dx, dy);
}

void X11FrontEnd::OnDestroyed(xcb_window_t xWindow) {
    // Another client destroyed the window (our own are off the list by then): a
    // close, as the window manager's. A window that stays gets a new X window.
    int32 window = PlatformWindow(xWindow);
    if (!window)
        return;
    auto it = shown.find(window);
    it->second.window->Forget();
    shown.erase(it);
    ClosePlatformWindow(window);
    waker->Wake();
}

void X11FrontEnd::OnClose(xcb_window_t xWindow) {
    ClosePlatformWindow(PlatformWindow(xWindow));
}

void X11FrontEnd::ClosePlatformWindow(int32 window) {
    if (!window)
        return;
    if (hooks.close && hooks.close(window))
        return;
    desktop::AlertInfo alert;
    if (desktop::GetAlert(window, &alert))
        desktop::PressAlertDefaultButton(window);
    else
        desktop::ClickCloseBox(window);
}
