/*
 * Mirrors one platform window as an X window. The constructor scales and clamps the frame, creates
 * the window and sets its properties; Update follows later titles and frames, and Present copies
 * snapshots in. x, y, width and height hold the rectangle last asked for, which later calls
 * compare against, so they change before SetSizeHints reads them. Present does nothing until Map
 * has run. No function here calls xcb_flush, so queued requests may wait until the connection is
 * next flushed.
 */
#include "XTopLevel.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// WM_CLASS is two strings, each ended by a zero byte. The literal's own terminator ends the
// second, so sizeof counts all 14 bytes.
constexpr char kWmClass[] = "eqhost\0eqhost";

// WM_NORMAL_HINTS flags: position and size chosen by the program, minimum and maximum.
constexpr uint32_t kPPosition = 4, kPSize = 8, kPMinSize = 16, kPMaxSize = 32;
// WM_HINTS flags: input, initial state, window group.
constexpr uint32_t kInputHint = 1, kStateHint = 2, kWindowGroupHint = 64;
constexpr uint32_t kNormalState = 1;
// _MOTIF_WM_HINTS: the functions and the decorations; move, minimize and close, so
// neither resize nor maximize (the platform's "not resizable, not zoomable"), and a
// frame with a title, a menu and a minimize button, but no resize handles and no
// maximize button (which would do nothing).
constexpr uint32_t kMotifFunctions = 1, kMotifDecorations = 2;
constexpr uint32_t kMotifMove = 4, kMotifMinimize = 8, kMotifClose = 32;
constexpr uint32_t kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32;

constexpr uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

} // namespace

// floor(v + 0.5) rounds halves the same way on both sides of zero: -2.5 gives -2, where lround
// would give -3.
int XPosition(float platform, double scale) {
    return static_cast<int>(std::floor(static_cast<double>(platform) * scale + 0.5));
}

// An extent of 99 at scale 1.25 gives 100 * 1.25 = 125 pixels. The lower bound of 1 matters
// because X refuses a window of zero width or height.
int XExtent(float extent, double scale) {
    return std::max(1, static_cast<int>(std::lround((static_cast<double>(extent) + 1) * scale)));
}

// With a 1920 pixel screen, a 300 pixel window at 1800 moves to 1620. One of 2000 pixels would get
// -80, and the outer max turns that into 0.
int OnScreen(int position, int extent, int screen) {
    return std::max(0, std::min(position, screen - extent));
}

// The size is worked out before the position, which is clamped with it, and id is generated before
// SetTitle and SetSizeHints, which write to it.
XTopLevel::XTopLevel(XDisplay& d, const desktop::WindowInfo& info, double s, Kind kind,
                     xcb_window_t transientFor)
    : display(d), scale(s) {
    xcb_connection_t* c = display.Connection();
    width = XExtent(info.frame.Width(), scale);
    height = XExtent(info.frame.Height(), scale);
    x = OnScreen(XPosition(info.frame.left, scale), width, display.Width());
    y = OnScreen(XPosition(info.frame.top, scale), height, display.Height());
    id = xcb_generate_id(c);
    // No background: the server neither clears nor flickers; Expose copies the pixels.
    uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST, kEventMask};
    // The server reads values in ascending order of the mask bits, so the array and the mask must
    // change together. The depth is copied from the root, which matches root_visual here and
    // root_depth in Present.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, display.Screen()->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      display.Screen()->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK, values);
    gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, id, 0, nullptr);

    const XAtoms& a = display.Atoms();
    SetTitle(info.title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kWmClass, kWmClass);
    xcb_atom_t type = XCB_ATOM_NONE;
    if (kind == Kind::Utility)
        type = a.netWmWindowTypeUtility;
    else if (kind == Kind::Dialog)
        type = a.netWmWindowTypeDialog;
    // Kind::Normal leaves type at none and writes no type property.
    if (type != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.netWmWindowType, XCB_ATOM_ATOM, 32, 1,
                            &type);
    // The state can be written directly because the window is not mapped yet; on a mapped window,
    // a change has to be requested from the window manager by message.
    if (kind == Kind::Dialog)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.netWmState, XCB_ATOM_ATOM, 32, 1,
                            &a.netWmStateModal);
    // With this protocol announced, a window manager's close button sends a message instead of
    // cutting the client's connection.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.wmProtocols, XCB_ATOM_ATOM, 32, 1,
                        &a.wmDeleteWindow);
    SetSizeHints();
    xcb_window_t leader = display.Leader();
    // The five zeros are the icon fields, which are ignored because their flags are not set.
    uint32_t wmHints[9] = {
        kInputHint | kStateHint | kWindowGroupHint, 1, kNormalState, 0, 0, 0, 0, 0, leader};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        wmHints);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.wmClientLeader, XCB_ATOM_WINDOW, 32, 1,
                        &leader);
    xcb_window_t owner = transientFor ? transientFor : leader;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                        32, 1, &owner);
    auto pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    if (kind == Kind::Utility) {
        uint32_t motif[5] = {kMotifFunctions | kMotifDecorations,
                             kMotifMove | kMotifMinimize | kMotifClose,
                             kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize, 0, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.motifWmHints, a.motifWmHints, 32, 5,
                            motif);
    }
}

// The graphics context belongs to this client and outlives a window destroyed elsewhere, so it is
// freed even after Forget has set id to 0. The XDisplay must outlive this object.
XTopLevel::~XTopLevel() {
    xcb_connection_t* c = display.Connection();
    xcb_free_gc(c, gc);
    if (id)
        xcb_destroy_window(c, id);
}

// Keeps the text for Update to compare with, then writes the same bytes to WM_NAME and to
// _NET_WM_NAME, which newer window managers prefer. The length is in bytes, not characters.
void XTopLevel::SetTitle(const std::string& text) {
    xcb_connection_t* c = display.Connection();
    title = text;
    auto length = static_cast<uint32_t>(title.size());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length,
                        title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, display.Atoms().netWmName,
                        display.Atoms().utf8String, 8, length, title.data());
}

void XTopLevel::SetSizeHints() {
    // Equal minimum and maximum: the window manager offers no resizing.
    uint32_t hints[18] = {};
    hints[0] = kPPosition | kPSize | kPMinSize | kPMaxSize;
    hints[1] = static_cast<uint32_t>(x);
    hints[2] = static_cast<uint32_t>(y);
    // Slots 3 and 4 are the size, 5 and 6 the minimum, 7 and 8 the maximum. The remaining slots
    // stay zero and have no flag set.
    hints[3] = hints[5] = hints[7] = static_cast<uint32_t>(width);
    hints[4] = hints[6] = hints[8] = static_cast<uint32_t>(height);
    xcb_change_property(display.Connection(), XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

// Compares with the rectangle last asked for, not with where a window manager or the user has put
// the window, so an unchanged frame does not pull a moved window back.
void XTopLevel::Update(const desktop::WindowInfo& info) {
    if (info.title != title)
        SetTitle(info.title);
    int nw = XExtent(info.frame.Width(), scale), nh = XExtent(info.frame.Height(), scale);
    int nx = OnScreen(XPosition(info.frame.left, scale), nw, display.Width());
    int ny = OnScreen(XPosition(info.frame.top, scale), nh, display.Height());
    if (nx == x && ny == y && nw == width && nh == height)
        return;
    x = nx, y = ny, width = nw, height = nh;
    // The hints go out before the resize; otherwise a window manager could hold the new size to
    // the old minimum and maximum.
    SetSizeHints();
    uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                         static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(display.Connection(), id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
}

void XTopLevel::Map() {
    if (mapped)
        return;
    xcb_map_window(display.Connection(), id);
    mapped = true;
}

// shown and shownSerial are kept, so after a later Map an unchanged snapshot is copied again only
// with force.
void XTopLevel::Unmap() {
    if (!mapped)
        return;
    xcb_connection_t* c = display.Connection();
    xcb_unmap_window(c, id);
    // The synthetic UnmapNotify tells a window manager that the window is withdrawn.
    xcb_unmap_notify_event_t event{};
    event.response_type = XCB_UNMAP_NOTIFY;
    event.event = display.Screen()->root;
    event.window = id;
    xcb_send_event(c, 0, display.Screen()->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    mapped = false;
}

void XTopLevel::Raise() {
    xcb_connection_t* c = display.Connection();
    uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // A window manager decides about stacking and focus: ask it as a pager would.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = display.Atoms().netActiveWindow;
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = XCB_CURRENT_TIME;
    // A window manager selects these events on the root window, so the message goes there, while
    // event.window names the window meant.
    xcb_send_event(c, 0, display.Screen()->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// Any serial other than the last one shown is copied, not just a higher one. shown is tested as
// well because shownSerial starts at 0, which a first snapshot could also carry.
void XTopLevel::Present(const desktop::Pixels& pixels, bool force) {
    if (!mapped || pixels.data.empty() || (shown && !force && pixels.serial == shownSerial))
        return;
    xcb_connection_t* c = display.Connection();
    if (pixels.width != width || pixels.height != height) {
        // The platform drew at another size than the frame says: show what it drew.
        width = pixels.width, height = pixels.height;
        SetSizeHints();
        uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    }
    // A ZPixmap of depth 24 at 32 bits a pixel is the snapshot's layout on a
    // little-endian server (blue, green, red, unused). A request is limited in size:
    // strips of whole rows.
    uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4;
    // The request limit covers the header too, so its size comes off before the rest is divided
    // into rows.
    uint32_t header = sizeof(xcb_put_image_request_t);
    auto stride = static_cast<uint32_t>(pixels.stride);
    // With a limit of 65,535 four-byte units and a stride of 3,200, (262,140 - 24) / 3,200 gives
    // 81 rows, so 600 rows go as seven strips of 81 and one of 33. The minimum of 1 keeps the loop
    // advancing.
    int rowsPerStrip = std::max(1, static_cast<int>((maxBytes - header) / stride));
    for (int row = 0; row < pixels.height; row += rowsPerStrip) {
        int rows = std::min(rowsPerStrip, pixels.height - row);
        // The server derives the length of a row from the width, so the stride must be exactly
        // four bytes a pixel, without padding.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, id, gc, static_cast<uint16_t>(pixels.width),
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(row), 0,
                      display.Screen()->root_depth, static_cast<uint32_t>(rows) * stride,
                      pixels.data.data() + static_cast<size_t>(row) * stride);
    }
    shown = true;
    shownSerial = pixels.serial;
}
