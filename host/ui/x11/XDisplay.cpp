/*
 * Opens an X connection within a time limit, prepares what its windows share and takes it down
 * again. Open leaves xcb_connect and the constructor's round trips to a detached thread and waits
 * in poll for its eventfd, a cancel descriptor or the deadline; the result passes through a
 * PendingConnect that both sides hold. The constructor starts the watchdog, finds the screen,
 * interns the atoms and makes the leader window, and the destructor undoes this with the
 * disconnect last.
 */
#include "XDisplay.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

// WM_CLASS: instance and class, each ended by a zero byte.
constexpr char kWmClass[] = "eqhost\0eqhost";

std::string ConnectionError(int code) {
    switch (code) {
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        return "an extension it needs is missing";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "out of memory";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "the display name cannot be read";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "no such screen";
    default:
        return "no display answers";
    }
}

// A connection being made in a thread of its own: xcb_connect waits for the server's
// answer without a limit. Whoever finishes last of the thread and the caller owns it.
struct PendingConnect {
    // Guards abandoned, code and display: the thread delivers and the caller takes or gives up
    // under it, so neither can miss the other's decision.
    std::mutex lock;
    bool abandoned = false; // the caller stopped waiting: the thread cleans up
    int code = 0;           // xcb's connection error, 0: connected
    std::unique_ptr<XDisplay> display;
    int doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~PendingConnect() { close(doneFd); }
};

} // namespace

std::unique_ptr<XDisplay> XDisplay::Open(const std::string& name, std::string& error,
                                         const ConnectLimits& limits, Failure* failure) {
    Failure none;
    Failure& why = failure ? *failure : none;
    why = Failure::NoDisplay;
    const char* display = name.empty() ? std::getenv("DISPLAY") : name.c_str();
    if (!display || !*display) {
        error = "no X display: DISPLAY is not set";
        return nullptr;
    }
    auto pending = std::make_shared<PendingConnect>();
    // The thread may outlive this call, so it captures copies and a share of pending, no
    // references to the arguments.
    std::string displayName = display;
    std::chrono::milliseconds grace = limits.teardownGrace;
    // The set-up's round trips (atoms, the keyboard map) are bounded with the connect.
    std::thread([pending, displayName, grace] {
        int screenNumber = 0;
        xcb_connection_t* c = xcb_connect(displayName.c_str(), &screenNumber);
        int code = xcb_connection_has_error(c);
        std::unique_ptr<XDisplay> d;
        // xcb_connect returns an object even when it fails, and that too must go through
        // xcb_disconnect.
        if (code)
            xcb_disconnect(c);
        else
            d.reset(new XDisplay(c, screenNumber, grace));
        // Taken after d is declared, so on the abandoned path the lock is released before d's
        // destructor makes its round trip.
        std::lock_guard guard(pending->lock);
        if (pending->abandoned)
            return; // d goes here
        pending->code = code;
        pending->display = std::move(d);
        uint64_t one = 1;
        (void)!write(pending->doneFd, &one, sizeof one);
    }).detach();

    pollfd fds[2] = {{pending->doneFd, POLLIN, 0}, {limits.cancelFd, POLLIN, 0}};
    auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is worked out anew on each pass, so signals do not stretch the wait. The
        // clamp to 0 matters: poll takes a negative timeout as no limit.
        int ready = poll(fds, limits.cancelFd >= 0 ? 2 : 1,
                         static_cast<int>(std::max<long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue; // a signal: its handler writes the cancel descriptor, seen next
        std::lock_guard guard(pending->lock);
        // Looked at before the cancel descriptor, so a connect that has finished wins when both
        // are readable.
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            if (pending->code) {
                error = std::string("cannot open the X display ") + display + ": " +
                        ConnectionError(pending->code);
                return nullptr;
            }
            if (!pending->display->ShowsArgb32()) {
                why = Failure::Unusable;
                error = std::string("the X display ") + display +
                        " has no 24-bit true-colour screen at 32 bits a pixel";
                return nullptr;
            }
            why = Failure::None;
            return std::move(pending->display);
        }
        // A display delivered between the timeout and the lock is not used; it is destroyed with
        // the last reference to pending.
        pending->abandoned = true;
        if (ready > 0) {
            why = Failure::Cancelled;
            error = std::string("interrupted while connecting to the X display ") + display;
        } else {
            // The message rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2.
            why = Failure::Silent;
            error = std::string("the X display ") + display + " does not answer (waited " +
                    std::to_string((limits.timeout.count() + 999) / 1000) + " s)";
        }
        return nullptr;
    }
}

bool XDisplay::ShowsArgb32() const {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    bool littleEndian = std::endian::native == std::endian::little;
    // Pixels go out as the host's own 32-bit words, so the server must expect the host's byte
    // order.
    if (setup->image_byte_order !=
            (littleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST) ||
        screen->root_depth != 24)
        return false;
    // Depth 24 does not settle the storage size: a server may pack such pixels into 24 bits, which
    // is refused here.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24)
            return f.data->bits_per_pixel == 32;
    return false;
}

XDisplay::XDisplay(xcb_connection_t* c, int screenNumber, std::chrono::milliseconds grace)
    : connection(c),
      watchdog(std::make_unique<ConnectionWatchdog>(xcb_get_file_descriptor(c), grace)) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // screenNumber is an index into the roots: 0 stays on the first screen, 1 steps once.
    for (int i = 0; i < screenNumber && it.rem; i++)
        xcb_screen_next(&it);
    screen = it.data;
    keySymbols = xcb_key_symbols_alloc(connection);
    // Filled by position, so the order must match the members of XAtoms; a swapped pair would
    // still compile. Each Intern waits for its own reply.
    atoms = {Intern("WM_PROTOCOLS"),
             Intern("WM_DELETE_WINDOW"),
             Intern("_NET_WM_NAME"),
             Intern("UTF8_STRING"),
             Intern("_NET_WM_WINDOW_TYPE"),
             Intern("_NET_WM_WINDOW_TYPE_UTILITY"),
             Intern("_NET_WM_WINDOW_TYPE_DIALOG"),
             Intern("_NET_WM_STATE"),
             Intern("_NET_WM_STATE_MODAL"),
             Intern("WM_CLIENT_LEADER"),
             Intern("_NET_WM_PID"),
             Intern("_MOTIF_WM_HINTS"),
             Intern("_NET_ACTIVE_WINDOW")};

    leader = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, leader, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // sizeof counts the inner zero and the closing one, 14 bytes in all, where strlen would stop
    // after 6.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, leader, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof kWmClass, kWmClass);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, leader, atoms.wmClientLeader,
                        XCB_ATOM_WINDOW, 32, 1, &leader);
    auto pid = static_cast<uint32_t>(getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, leader, atoms.netWmPid,
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
}

XDisplay::~XDisplay() {
    // A connection in error gets no more requests. Otherwise Sync waits for the server, a wait
    // that is bounded only if the watchdog was armed before.
    if (!xcb_connection_has_error(connection)) {
        xcb_destroy_window(connection, leader);
        Sync();
    }
    // Before the socket is closed: the watchdog may still shut it down until then.
    watchdog.reset();
    xcb_key_symbols_free(keySymbols);
    xcb_disconnect(connection);
}

xcb_atom_t XDisplay::Intern(const char* name) const {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    // Without a reply, as on a lost connection, the atom is XCB_ATOM_NONE and the set-up carries
    // on.
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Reads the resource text line by line; the last line starting with the key wins, so "Xft.dpi: 96"
// followed by "Xft.dpi: 144" gives 144. A missing, unreadable or negative value gives 0.
double XDisplay::ResourceDpi() const {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0,
                         1 << 16),
        nullptr);
    if (!reply)
        return 0;
    // The property's value has no closing zero, so its length must be passed along.
    std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    double dpi = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        constexpr std::string_view kKey = "Xft.dpi:";
        if (line.compare(0, kKey.size(), kKey) == 0)
            dpi = std::strtod(line.c_str() + kKey.size(), nullptr);
        at = end + 1;
    }
    return dpi > 0 ? dpi : 0;
}

void XDisplay::Sync() const {
    // The focus itself is not wanted: the server handles a client's requests in order, so any
    // reply proves the earlier ones done. On an error the reply is null, which free accepts.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
