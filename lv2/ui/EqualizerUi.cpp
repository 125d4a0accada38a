// The plug-in's own UI: an X11 window inside the host's (ui:parent), driven by the
// host's idle calls (ui:idleInterface), drawn with cairo. Every function here is
// called by the host's UI thread.

#include "BankResponse.h"
#include "Panel.h"
#include "PanelPainter.h"
#include "UiPorts.h"

#include <cairo-xcb.h>
#include <lv2/ui/ui.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kUiUri[] = "https://example.org/lv2/graphical-equalizer#ui";

// The keysyms the sliders answer.
constexpr xcb_keysym_t kKeyUp = 0xff52, kKeyDown = 0xff54, kKeyLeft = 0xff51, kKeyRight = 0xff53,
                       kKeyHome = 0xff50, kKeyEnd = 0xff57, kKeyTab = 0xff09, kKeyLeftTab = 0xfe20;

// X's wheel buttons: up, down, left, right.
constexpr uint8_t kWheelUp = 4, kWheelDown = 5, kWheelLeft = 6, kWheelRight = 7;

// Walks the null-terminated list and returns the data of the first feature with that URI. A null
// list is accepted, and a feature whose data is null reads the same as an absent one.
const void* Feature(const LV2_Feature* const* features, const char* uri) {
    for (; features && *features; features++)
        if (std::strcmp((*features)->URI, uri) == 0)
            return (*features)->data;
    return nullptr;
}

// Visuals are grouped by depth, so both levels are walked. Only the given screen is searched; an
// id that belongs to another screen gives null.
xcb_visualtype_t* FindVisual(const xcb_screen_t* screen, xcb_visualid_t id) {
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem;
         xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
             xcb_visualtype_next(&v))
            if (v.data->visual_id == id)
                return v.data;
    return nullptr;
}

// One open panel: it owns the X connection, the window and the cairo surface, and joins the
// panel's state to them. Host values and X events change panel_ and set the stale flags; the
// drawing itself waits for the next Idle.
class EqualizerUi {
public:
    // The panel's writer captures this, so the object must stay at one address, which the deleted
    // copies below ensure.
    EqualizerUi(LV2UI_Write_Function write, LV2UI_Controller controller)
        : write_(write), controller_(controller),
          panel_(painter_.LabelHeight(),
                 [this](uint32_t port, float value) { Write(port, value); }) {}
    ~EqualizerUi();
    EqualizerUi(const EqualizerUi&) = delete;
    EqualizerUi& operator=(const EqualizerUi&) = delete;

    // False when no window could be made in the parent.
    bool Open(xcb_window_t parent, const LV2UI_Resize* hostResize);
    xcb_window_t Window() const { return window_; }
    Panel& ThePanel() { return panel_; }

    void PortEvent(uint32_t port, float value);
    // Handles what the X server sent and redraws; nonzero once the display is gone.
    int Idle();
    // The window's new size, as the X server reports it.
    void SetSize(int width, int height);
    // The host asks for a size.
    void ResizeWindow(int width, int height);

private:
    // Format 0 is LV2's plain float protocol, the same one the PortEvent callback accepts.
    void Write(uint32_t port, float value) { write_(controller_, port, sizeof value, 0, &value); }
    void Handle(const xcb_generic_event_t* event);
    // For changes that may move the curve. An exposure sets dirty_ alone, because the stored curve
    // still holds.
    void Changed() {
        curveStale_ = true;
        dirty_ = true;
    }
    void Draw();

    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    // Declared before panel_, whose construction asks it for the label height.
    PanelPainter painter_;
    Panel panel_;
    BankResponse response_;
    std::vector<double> curve_;
    // The three flags form a chain: stale columns force a new curve, and dirty_ decides whether
    // anything is drawn at all. They start true so that the first Idle computes and draws
    // everything.
    bool curveStale_ = true;
    bool columnsStale_ = true;
    bool dirty_ = true;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_visualtype_t* visual_ = nullptr;
    xcb_key_symbols_t* keys_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
};

// Also cleans up after an Open that stopped half way, so each member is tested first. The surface
// and the key table use the connection and have to go before it.
EqualizerUi::~EqualizerUi() {
    if (surface_)
        cairo_surface_destroy(surface_);
    if (keys_)
        xcb_key_symbols_free(keys_);
    if (connection_) {
        if (window_)
            xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
}

// Connects to the display, creates the window as a child of the host's and attaches a cairo
// surface to it. On failure it just returns false and leaves what it has made to the destructor.
bool EqualizerUi::Open(xcb_window_t parent, const LV2UI_Resize* hostResize) {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for; the
    // destructor still disconnects it.
    if (xcb_connection_has_error(connection_))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // The screen number comes from the display name; the iterator can only be stepped, so screen 2
    // takes two steps.
    for (int i = 0; i < screenNumber && it.rem; i++)
        xcb_screen_next(&it);
    if (!it.rem)
        return false;
    xcb_screen_t* screen = it.data;

    // The window takes the parent's visual and depth, as a child window must unless
    // it brings a colour map of its own.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, parent), nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, parent), nullptr);
    // A null reply means the request failed, for instance because the parent id names no window.
    // Either reply may be the one missing, and free accepts null.
    if (!attributes || !geometry) {
        std::free(attributes);
        std::free(geometry);
        return false;
    }
    xcb_visualid_t visualId = attributes->visual;
    uint8_t depth = geometry->depth;
    std::free(attributes);
    std::free(geometry);
    visual_ = FindVisual(screen, visualId);
    if (!visual_)
        return false;

    window_ = xcb_generate_id(connection_);
    uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
    // The values must follow the order of the mask's bits from lowest to highest: background,
    // border, events.
    uint32_t values[] = {0xd8d8d8, 0,
                         XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                             XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                             XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                             XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(connection_, depth, window_, parent, 0, 0, Panel::kDefaultWidth,
                      Panel::kDefaultHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visualId, mask,
                      values);
    // A name for tools that look for the panel (a person's xdotool, the tests).
    static constexpr char kName[] = "Graphical Equalizer panel";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof kName - 1, kName);
    xcb_map_window(connection_, window_);
    // Needed before the first key event, whose handling looks keysyms up in this table.
    keys_ = xcb_key_symbols_alloc(connection_);
    surface_ = cairo_xcb_surface_create(connection_, window_, visual_, Panel::kDefaultWidth,
                                        Panel::kDefaultHeight);
    // Requests sit in a buffer until flushed. The window id goes back to the host after this, so
    // the server has to hear of the window now.
    xcb_flush(connection_);
    // The resize feature is optional; without it the host is not told the default size.
    if (hostResize)
        hostResize->ui_resize(hostResize->handle, Panel::kDefaultWidth, Panel::kDefaultHeight);
    return !xcb_connection_has_error(connection_);
}

// Compares the panel before and after, so that a value that changes nothing, such as the host
// repeating what it already sent, costs no redraw.
void EqualizerUi::PortEvent(uint32_t port, float value) {
    std::array<int, kBandCount> gains = panel_.Gains();
    double level = panel_.LevelDb();
    bool bypassed = panel_.Bypassed();
    panel_.SetPortValue(port, value);
    if (gains != panel_.Gains() || level != panel_.LevelDb() || bypassed != panel_.Bypassed())
        Changed();
}

// The panel, the surface and the curve's columns must all follow the window's size. An unchanged
// size returns early, which also spares work when a configure event reports only a move.
void EqualizerUi::SetSize(int width, int height) {
    if (width == panel_.Width() && height == panel_.Height())
        return;
    panel_.Resize(width, height);
    if (surface_)
        cairo_xcb_surface_set_size(surface_, width, height);
    columnsStale_ = true;
    Changed();
}

// Adopts the size at once instead of waiting for the server's configure event; when that arrives
// with the same size, SetSize has nothing left to do.
void EqualizerUi::ResizeWindow(int width, int height) {
    uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
    xcb_flush(connection_);
    SetSize(width, height);
}

// Turns one X event into a call on the panel and marks a redraw only when the panel reports a
// change. It never draws, so a burst of events ends in a single redraw.
void EqualizerUi::Handle(const xcb_generic_event_t* event) {
    // The top bit only marks an event another client sent; without the mask such events would
    // match no case.
    switch (event->response_type & 0x7f) {
    case XCB_EXPOSE:
        dirty_ = true;
        break;
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (e->window == window_)
            SetSize(e->width, e->height);
        break;
    }
    case XCB_BUTTON_PRESS: {
        const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
        float x = e->event_x, y = e->event_y;
        bool changed = false;
        if (e->detail == 1) {
            // A press takes the keyboard, so that the keys reach the slider pressed.
            xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, e->time);
            // The panel also reports a change when only the focus moved, since that alters the
            // picture too.
            changed = panel_.Press(x, y);
        } else if (e->detail == kWheelUp || e->detail == kWheelRight) {
            changed = panel_.Wheel(x, y, 1);
        } else if (e->detail == kWheelDown || e->detail == kWheelLeft) {
            changed = panel_.Wheel(x, y, -1);
        }
        if (changed)
            Changed();
        break;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
        if (panel_.Motion(e->event_x, e->event_y))
            Changed();
        break;
    }
    case XCB_BUTTON_RELEASE: {
        const auto* e = reinterpret_cast<const xcb_button_release_event_t*>(event);
        // Letting go of another button must not end a drag made with the first.
        if (e->detail == 1 && panel_.Release(e->event_x, e->event_y))
            Changed();
        break;
    }
    case XCB_KEY_PRESS: {
        auto* e = reinterpret_cast<xcb_key_press_event_t*>(const_cast<xcb_generic_event_t*>(event));
        // Column 0 is the key's unshifted symbol, so Shift+Tab usually arrives as plain Tab and
        // shift has to be tested apart.
        xcb_keysym_t sym = xcb_key_press_lookup_keysym(keys_, e, 0);
        bool shift = (e->state & XCB_MOD_MASK_SHIFT) != 0;
        bool changed = false;
        if (sym == kKeyUp || sym == kKeyRight)
            changed = panel_.KeyDown(Panel::Key::Up);
        else if (sym == kKeyDown || sym == kKeyLeft)
            changed = panel_.KeyDown(Panel::Key::Down);
        else if (sym == kKeyHome)
            changed = panel_.KeyDown(Panel::Key::Home);
        else if (sym == kKeyEnd)
            changed = panel_.KeyDown(Panel::Key::End);
        else if (sym == kKeyLeftTab || (sym == kKeyTab && shift))
            changed = panel_.KeyDown(Panel::Key::Previous);
        else if (sym == kKeyTab)
            changed = panel_.KeyDown(Panel::Key::Next);
        if (changed)
            Changed();
        break;
    }
    // The keyboard layout changed; without the refresh later lookups would use the old table.
    case XCB_MAPPING_NOTIFY:
        xcb_refresh_keyboard_mapping(keys_, reinterpret_cast<xcb_mapping_notify_event_t*>(
                                                const_cast<xcb_generic_event_t*>(event)));
        break;
    default:
        break;
    }
}

// Brings the derived data up to date in order, frequencies before magnitudes, and then paints. A
// gain change redoes only the second step, a resize both.
void EqualizerUi::Draw() {
    if (columnsStale_) {
        response_.SetFrequencies(PanelPainter::CurveColumns(panel_));
        columnsStale_ = false;
        curveStale_ = true;
    }
    if (curveStale_) {
        response_.MagnitudesDb(panel_.Gains(), panel_.LevelDb(), curve_);
        curveStale_ = false;
    }
    cairo_t* cr = cairo_create(surface_);
    // Drawn off screen first, so that a redraw never shows half a panel.
    cairo_push_group(cr);
    painter_.Paint(cr, panel_, curve_);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    xcb_flush(connection_);
    dirty_ = false;
}

// Handles all waiting events before drawing, so a fast drag does not queue up one redraw for each
// motion. A nonzero result tells the host that the UI is finished.
int EqualizerUi::Idle() {
    if (!connection_ || xcb_connection_has_error(connection_))
        return 1;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        Handle(event);
        std::free(event);
    }
    // xcb_poll_for_event returns null both for an empty queue and for a lost connection, so the
    // loop's end does not tell which it was.
    if (xcb_connection_has_error(connection_))
        return 1;
    if (dirty_)
        Draw();
    return 0;
}

// Creates the UI for the host. It refuses when there is no parent window, no write function or no
// place for the widget, since the code after relies on all three.
LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char*, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    const void* parent = Feature(features, LV2_UI__parent);
    if (!parent || !write || !widget)
        return nullptr;
    auto ui = std::make_unique<EqualizerUi>(write, controller);
    // With a port map there are two outcomes: the host knows the level symbol and gives its index,
    // or the plug-in has no such port. Without a map neither call is made, and the panel can still
    // adopt the level port from a later value.
    if (const auto* map = static_cast<const LV2UI_Port_Map*>(Feature(features, LV2_UI__portMap))) {
        uint32_t level = map->port_index(map->handle, kLevelSymbol);
        if (level == LV2UI_INVALID_PORT_INDEX)
            ui->ThePanel().SetLevelAbsent();
        else
            ui->ThePanel().SetLevelPort(level);
    }
    const auto* resize = static_cast<const LV2UI_Resize*>(Feature(features, LV2_UI__resize));
    // X11 passes the parent's window id in the pointer itself, so it is converted and not
    // dereferenced. On failure the unique_ptr destroys the half-opened UI.
    if (!ui->Open(static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(parent)), resize))
        return nullptr;
    // An X11 UI's widget is its window's id.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->Window()));
    // From here the host owns the UI and gives it back through Cleanup.
    return ui.release();
}

void Cleanup(LV2UI_Handle handle) {
    delete static_cast<EqualizerUi*>(handle);
}

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) {
    // Only plain floats are understood; other formats or sizes are ignored.
    if (!handle || format != 0 || size != sizeof(float) || !buffer)
        return;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    static_cast<EqualizerUi*>(handle)->PortEvent(port, value);
}

int Idle(LV2UI_Handle handle) {
    return static_cast<EqualizerUi*>(handle)->Idle();
}

// Nonpositive sizes are refused with 1 before ResizeWindow casts them to unsigned, where -1 would
// become a huge width.
int Resize(LV2UI_Feature_Handle handle, int width, int height) {
    if (width <= 0 || height <= 0)
        return 1;
    static_cast<EqualizerUi*>(handle)->ResizeWindow(width, height);
    return 0;
}

const LV2UI_Idle_Interface kIdle = {Idle};
// The host's side of resizing: it calls ui_resize with the UI's handle.
const LV2UI_Resize kResize = {nullptr, Resize};

// Null tells the host that the extension is not supported.
const void* ExtensionData(const char* uri) {
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &kIdle;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &kResize;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, Instantiate, Cleanup, PortEvent, ExtensionData};

} // namespace

// The host counts up from index 0 until it gets null, so this library offers one UI.
extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor*
lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
