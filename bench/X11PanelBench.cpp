// eqhost's panel on a private Xvfb, measured from outside as a person's input reaches
// it: the time from an input event (XTEST, as xdotool sends it) to the first redrawn
// pixels of the window (a DAMAGE report from the server), over drags of the "1k"
// slider and over Up/Down key steps; beside it an empty round trip to the server, the
// floor of any such figure on this machine. Then the CPU time the open panel uses
// over an idle stretch, and its context switches (exact where the tick count only
// bounds the time).
//
//   build/x11_panel_bench [BUILD_DIR] [DRAGS] [IDLE_SECONDS]   (default: build 100 10)
#include "Xvfb.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

double NowUs() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Figures {
    std::vector<double> samples;
    int misses = 0;
    double Median() {
        std::sort(samples.begin(), samples.end());
        return samples.empty() ? 0 : samples[samples.size() / 2];
    }
    double P90() {
        std::sort(samples.begin(), samples.end());
        return samples.empty() ? 0 : samples[samples.size() * 9 / 10];
    }
};

class Probe {
public:
    explicit Probe(const std::string& display) {
        c = xcb_connect(display.c_str(), nullptr);
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_query_extension_reply_t* d = xcb_get_extension_data(c, &xcb_damage_id);
        damageBase = d && d->present ? d->first_event : 0;
        std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    }
    ~Probe() { xcb_disconnect(c); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    bool Ok() const { return !xcb_connection_has_error(c) && damageBase; }

    // The first visible top-level window of that name, waiting up to 20 s.
    xcb_window_t Find(const std::string& name) {
        for (int i = 0; i < 2000; i++) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
            xcb_window_t* kids = xcb_query_tree_children(tree);
            for (int k = 0; k < xcb_query_tree_children_length(tree); k++) {
                xcb_get_property_reply_t* p = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, kids[k], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
                    nullptr);
                xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
                    c, xcb_get_window_attributes(c, kids[k]), nullptr);
                bool hit =
                    p && a && a->map_state == XCB_MAP_STATE_VIEWABLE &&
                    std::string(static_cast<char*>(xcb_get_property_value(p)),
                                static_cast<size_t>(xcb_get_property_value_length(p))) == name;
                std::free(p);
                std::free(a);
                if (hit) {
                    xcb_window_t w = kids[k];
                    std::free(tree);
                    return w;
                }
            }
            std::free(tree);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    void Watch(xcb_window_t w) {
        window = w;
        xcb_damage_damage_t damage = xcb_generate_id(c);
        // One report per drawing request on the window, no re-arming needed.
        xcb_damage_create(c, damage, w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_translate_coordinates_reply_t* o = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr);
        ox = o->dst_x;
        oy = o->dst_y;
        std::free(o);
        Drain();
    }

    // Waits for a DamageNotify up to the timeout; other events are dropped.
    bool WaitDamage(int timeoutMs) {
        double end = NowUs() + timeoutMs * 1000.0;
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                bool hit = (e->response_type & 0x7f) == damageBase + XCB_DAMAGE_NOTIFY;
                std::free(e);
                if (hit)
                    return true;
            }
            int left = static_cast<int>((end - NowUs()) / 1000);
            if (left <= 0)
                return false;
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&p, 1, left);
        }
    }

    // A round trip, then every event that came meanwhile dropped.
    void Drain() {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        while (xcb_generic_event_t* e = xcb_poll_for_event(c))
            std::free(e);
    }

    Figures RoundTrips(int n) {
        Figures f;
        for (int i = 0; i < n; i++) {
            double t0 = NowUs();
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            f.samples.push_back(NowUs() - t0);
        }
        return f;
    }

    // Sends what was queued and times it from t0 until the window shows the change (a
    // miss when it does not within a second).
    void Measure(Figures& f, double t0) {
        xcb_flush(c);
        if (WaitDamage(1000))
            f.samples.push_back(NowUs() - t0);
        else
            f.misses++;
        Drain();
    }

    // Presses button 1 on the window's column x, then moves between rows y and y + 20.
    Figures Drags(int x, int y, int n) {
        Figures f;
        Motion(ox + x, oy + y + 20);
        Button(true);
        xcb_flush(c);
        WaitDamage(500);
        Drain();
        for (int i = 0; i < n; i++) {
            double t0 = NowUs();
            Motion(ox + x, oy + y + (i % 2 ? 20 : 0));
            Measure(f, t0);
        }
        Button(false);
        xcb_flush(c);
        WaitDamage(200);
        Drain();
        return f;
    }

    Figures Keys(int n) {
        Figures f;
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        Drain();
        uint8_t up = KeyCode(XK_Up), down = KeyCode(XK_Down);
        for (int i = 0; i < n; i++) {
            uint8_t key = i % 2 ? down : up;
            double t0 = NowUs();
            xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            Measure(f, t0);
        }
        return f;
    }

    void Key(xcb_keysym_t keysym) {
        uint8_t key = KeyCode(keysym);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Drain();
    }

private:
    void Motion(int x, int y) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root,
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    }
    void Button(bool down) {
        xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
    }
    uint8_t KeyCode(xcb_keysym_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr);
        xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        uint8_t code = 0;
        for (int k = 0; k < count && !code; k++)
            if (syms[k * map->keysyms_per_keycode] == keysym)
                code = static_cast<uint8_t>(setup->min_keycode + k);
        std::free(map);
        return code;
    }

    xcb_connection_t* c;
    xcb_screen_t* screen;
    uint8_t damageBase = 0;
    xcb_window_t window = 0;
    int ox = 0, oy = 0;
};

// utime + stime of the process in clock ticks, and its voluntary context switches
// (all its threads).
struct Usage {
    long ticks = 0;
    long switches = 0;
};

Usage UsageOf(pid_t pid) {
    Usage u;
    std::string base = "/proc/" + std::to_string(pid);
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    for (int i = 3; i <= 15 && fields >> f; i++)
        if (i == 14 || i == 15)
            u.ticks += std::stol(f);
    // Every thread's count: the panel has the front end's, the window's and the host's.
    FILE* ls = popen(("cat " + base + "/task/*/status 2>/dev/null").c_str(), "r");
    char line[256];
    while (ls && std::fgets(line, sizeof line, ls))
        if (std::strncmp(line, "voluntary_ctxt_switches:", 24) == 0)
            u.switches += std::strtol(line + 24, nullptr, 10);
    if (ls)
        pclose(ls);
    return u;
}

} // namespace

int main(int argc, char** argv) {
    std::string build = argc > 1 ? argv[1] : "build";
    int drags = argc > 2 ? std::atoi(argv[2]) : 100;
    int idleSeconds = argc > 3 ? std::atoi(argv[3]) : 10;

    Xvfb server(1024, 768);
    if (server.Display().empty()) {
        std::fprintf(stderr, "x11_panel_bench: Xvfb did not start\n");
        return 1;
    }
    char settings[] = "/tmp/x11-bench-XXXXXX";
    if (!mkdtemp(settings))
        return 1;
    std::string eqhost = build + "/eqhost";
    std::vector<std::string> args = {eqhost, "panel", "--ui", "x11", "--settings-dir", settings};
    std::vector<char*> argvHost;
    for (std::string& a : args)
        argvHost.push_back(a.data());
    argvHost.push_back(nullptr);
    setenv("DISPLAY", server.Display().c_str(), 1);
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, eqhost.c_str(), &actions, nullptr, argvHost.data(), environ) != 0) {
        std::fprintf(stderr, "x11_panel_bench: cannot start %s\n", eqhost.c_str());
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);

    Probe probe(server.Display());
    xcb_window_t panel = probe.Ok() ? probe.Find("Equalizer") : 0;
    if (!panel) {
        std::fprintf(stderr, "x11_panel_bench: no panel window (or no DAMAGE extension)\n");
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return 1;
    }
    probe.Watch(panel);
    Figures trip = probe.RoundTrips(drags);
    // The "1k" slider's bar, 145 from the window's left; rows 40 and 60 lie on it.
    Figures drag = probe.Drags(145, 40, drags);
    Figures key = probe.Keys(drags);
    double tripUs = trip.Median();
    std::printf("input to redrawn pixels, median of %d (p90), misses:\n", drags);
    std::printf("  empty round trip   %7.0f us (%5.0f)\n", tripUs, trip.P90());
    std::printf("  drag of \"1k\"       %7.0f us (%5.0f)  %d   %.1fx a round trip\n", drag.Median(),
                drag.P90(), drag.misses, drag.Median() / tripUs);
    std::printf("  Up/Down key        %7.0f us (%5.0f)  %d   %.1fx a round trip\n", key.Median(),
                key.P90(), key.misses, key.Median() / tripUs);

    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // let the last redraws pass
    Usage before = UsageOf(pid);
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    Usage after = UsageOf(pid);
    long hz = sysconf(_SC_CLK_TCK);
    std::printf("idle panel over %d s: %ld ms CPU (ticks of %ld ms), %ld context switches\n",
                idleSeconds, (after.ticks - before.ticks) * 1000 / hz, 1000 / hz,
                after.switches - before.switches);

    probe.Key(XK_q);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string clean = std::string("rm -rf ") + settings;
    (void)!std::system(clean.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
