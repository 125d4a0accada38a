/*
 * Runs eqhost as a child process on an X server and watches it from outside, through command-line
 * X tools and, for closing a window, an xcb connection. A test first picks the display with
 * StartServer or UseDisplay, which also prepares the scratch folder that the settings, logs and
 * output use. The display name then goes to both the host and the tools, so they meet on one
 * server. Spawn, WaitForExit and TearDown share the host's process id, which is positive only
 * while there is a child left to wait for.
 */
#include "X11Fixture.h"

#include "HostScratch.h"
#include "Spawn.h"

#include <xcb/xcb.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// Appends to the value the test program itself was given, so options set by the caller stay: "a=1"
// becomes "a=1:" and then extra. An unset or empty variable gets no leading colon.
std::string WithOption(const char* name, const std::string& extra) {
    const char* old = std::getenv(name);
    return std::string(name) + "=" + (old && *old ? std::string(old) + ":" + extra : extra);
}

} // namespace

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void X11Test::StartServer(int width, int height, int depth) {
    server = std::make_unique<Xvfb>(width, height, depth);
    UseDisplay(server->Display());
}

void X11Test::UseDisplay(const std::string& name) {
    display = name;
    ASSERT_FALSE(display.empty()) << "Xvfb did not start (scripts/install-deps.sh)";
    MakeHostScratch(dir);
}

void X11Test::TearDown() {
    // WaitForExit returns -1 when time runs out, and the host then gets SIGTERM before SIGKILL so
    // that it can still end in its own way.
    if (host > 0 && WaitForExit(std::chrono::seconds(1)) < 0) {
        kill(host, SIGTERM); // a failed test may leave the panel open
        if (WaitForExit(std::chrono::seconds(20)) < 0) {
            kill(host, SIGKILL);
            WaitForExit();
            ADD_FAILURE() << "eqhost did not end on SIGTERM";
        }
    }
    // Leak reports are written as a process exits, so they are looked for once the host has ended;
    // the server goes last so that the host does not lose its display first.
    FailOnSanitizerReports(dir);
    server.reset();
}

void X11Test::StartHost(const std::vector<std::string>& args) {
    Spawn({EQHOST_PATH}, args);
}

void X11Test::StartPanelWithZeroGains(unsigned long* window) {
    // A fatal assertion returns only from the function it is in, so the wrapper is what stops this
    // one as well.
    ASSERT_NO_FATAL_FAILURE(StartServer());
    WriteGains({});
    StartHost({"panel"});
    *window = WaitForWindow("Equalizer");
    ASSERT_NE(*window, 0u) << HostErrors();
}

void X11Test::StartScaledPanel(int width, int height, int dpi, const std::string& scale,
                               unsigned long* window) {
    ASSERT_NO_FATAL_FAILURE(StartServer(width, height));
    // Set before the host starts, so the value is already on the root window when the host looks
    // for it.
    if (dpi) {
        ASSERT_NO_FATAL_FAILURE(SetDpi(dpi));
    }
    std::vector<std::string> args = {"panel"};
    if (!scale.empty())
        args.insert(args.end(), {"--scale", scale});
    StartHost(args);
    *window = WaitForWindow("Equalizer");
    ASSERT_NE(*window, 0u) << HostErrors();
}

void X11Test::StartHostAsOtherUser(const std::vector<std::string>& args) {
    // Root passes file permission checks regardless of mode bits, so a read-only folder would not
    // stop it. An ordinary user is already held to them, and could not switch user anyway.
    if (geteuid() != 0) {
        StartHost(args);
        return;
    }
    // A copy of eqhost and its libraries that the other user may run, and a sanitizer
    // folder it may write.
    std::string copy = CopyHostForOtherUser(dir);
    // setpriv replaces itself with the program it runs, so the process id kept in host is eqhost's
    // own.
    Spawn({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", copy},
          args);
}

void X11Test::Spawn(const std::vector<std::string>& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = program;
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--settings-dir", Settings()});

    std::string log = "log_path=" + File("sanitizer") + "/eqhost";
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; e++) {
        // Variables set below are left out of the copy, since with two entries of one name the
        // host could read the inherited one. Any name containing SAN_OPTIONS is dropped here, and
        // WithOption brings back the old value for the four it is called with.
        std::string name(*e, std::strcspn(*e, "="));
        if (name != "DISPLAY" && name != "XDG_CACHE_HOME" &&
            name.find("SAN_OPTIONS") == std::string::npos)
            envStrings.emplace_back(*e);
    }
    envStrings.push_back("DISPLAY=" + display);
    envStrings.push_back("XDG_CACHE_HOME=" + File("cache"));
    for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        envStrings.push_back(WithOption(sanitizer, log));
    envStrings.push_back(WithOption(
        "TSAN_OPTIONS", log + ":print_suppressions=0:suppressions=" + File("tsan.supp")));
    envStrings.push_back(WithOption(
        "LSAN_OPTIONS", log + ":print_suppressions=0:suppressions=" + File("lsan.supp")));
    int failed =
        SpawnWithFiles(argv, envStrings, "/dev/null", File("stdout"), File("stderr"), &host);
    ASSERT_EQ(failed, 0) << "cannot start eqhost";
}

int X11Test::WaitForExit(std::chrono::milliseconds timeout) {
    // A child can be waited for only once, so later calls return the status kept from the first.
    if (host <= 0)
        return hostStatus;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status;
        // With WNOHANG waitpid returns 0 while the host runs. On a timeout host keeps its value,
        // so a later call or TearDown can go on waiting.
        if (waitpid(host, &status, WNOHANG) == host) {
            host = -1;
            hostStatus = ExitStatus(status);
            return hostStatus;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string X11Test::HostOutput() const {
    return FileText(File("stdout"));
}

std::string X11Test::HostErrors() const {
    return FileText(File("stderr"));
}

ToolResult X11Test::Tool(const std::string& command) {
    ToolResult result;
    // The DISPLAY prefix and the redirection each apply to one simple command, so the command must
    // not be a pipeline or a list. Arguments with special characters need ShellQuote.
    std::string line = "DISPLAY=" + display + " " + command + " 2>/dev/null";
    result.status = RunShell(line, &result.out);
    return result;
}

unsigned long X11Test::WaitForWindow(const std::string& name) {
    // --sync waits for the window; timeout bounds the wait when it never comes.
    ToolResult r = Tool("timeout 20 xdotool search --sync --onlyvisible --name " +
                        ShellQuote("^" + name + "$"));
    // With several matches, one id to a line, strtoul stops at the first line's end and gives the
    // first. A search that fails or times out gives 0, which is no valid window id.
    return r.status == 0 ? std::strtoul(r.out.c_str(), nullptr, 10) : 0;
}

// Waits until the host shows two windows, at least 10 seconds in all, and returns the one that is
// not the panel, whichever order the search lists them in; 0 if the second never comes.
unsigned long X11Test::WaitForAlert(unsigned long panel) {
    std::vector<unsigned long> windows;
    for (int i = 0; i < 500 && windows.size() < 2; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        windows = HostWindows();
    }
    if (windows.size() < 2)
        return 0;
    return windows.back() == panel ? windows.front() : windows.back();
}

void X11Test::SetDpi(int dpi) {
    // This replaces the whole resource string, so other resources on the root window are lost.
    ASSERT_EQ(Tool("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER " +
                   ShellQuote("Xft.dpi:\t" + std::to_string(dpi) + "\n"))
                  .status,
              0);
}

std::vector<unsigned long> X11Test::HostWindows() {
    std::vector<unsigned long> windows;
    std::istringstream in(Tool("xdotool search --onlyvisible --classname '^eqhost$'").out);
    for (unsigned long w; in >> w;)
        windows.push_back(w);
    return windows;
}

Geometry X11Test::GetGeometry(unsigned long window) {
    std::string info = Tool("xwininfo -id " + std::to_string(window)).out;
    // atoi skips the blanks after the colon: "Width: 276" gives 276. The match is case-sensitive,
    // so "Border width:" is not taken for it. A missing field, as for a window that is gone, gives
    // -1.
    auto Field = [&](const std::string& name) {
        size_t at = info.find(name + ":");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size() + 1);
    };
    return {Field("Absolute upper-left X"), Field("Absolute upper-left Y"), Field("Width"),
            Field("Height")};
}

std::string X11Test::Property(unsigned long window, const std::string& name) {
    std::string line = Tool("xprop -id " + std::to_string(window) + " " + name).out;
    if (line.find("not found") != std::string::npos ||
        line.find("no such atom") != std::string::npos)
        return "";
    // Cuts the property's name, leaving its type and value: WM_NAME(STRING) = "Equalizer" becomes
    // (STRING) = "Equalizer". Only trailing blanks and newlines go; breaks inside a longer
    // property stay.
    size_t at = line.find(name);
    line = at == std::string::npos ? line : line.substr(at + name.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return line;
}

void X11Test::Keys(unsigned long window, const std::vector<std::string>& keys) {
    // XTEST keys go to the focus: without a window manager, give it to the window.
    std::string command =
        "xdotool windowfocus --sync " + std::to_string(window) + " key --delay 20";
    // All keys go in one xdotool call, so they arrive in the order given.
    for (const std::string& k : keys)
        command += " " + ShellQuote(k);
    ASSERT_EQ(Tool(command).status, 0) << command;
}

Image X11Test::Screenshot(unsigned long window) {
    Image image;
    ToolResult r = Tool("import -window " + std::to_string(window) + " -depth 8 ppm:-");
    // A fatal assertion needs a void function, so a failed capture is only recorded and the caller
    // goes on with the image as it is.
    EXPECT_TRUE(r.status == 0 && ReadPpm(r.out, &image)) << "import failed";
    return image;
}

void X11Test::Close(unsigned long window) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    auto Atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        // An atom of 0 means none. The reply is allocated by xcb and freed here.
        xcb_atom_t atom = r ? r->atom : 0;
        std::free(r);
        return atom;
    };
    // Sent with an empty event mask, the message goes to the client that created the window, as a
    // window manager's close request does.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = Atom("WM_PROTOCOLS");
    event.data.data32[0] = Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // A checked request: its reply comes only after the server has delivered the
    // event; a client that disconnects at once may lose it.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_send_event_checked(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                                    reinterpret_cast<const char*>(&event)));
    EXPECT_EQ(error, nullptr) << "SendEvent failed";
    std::free(error);
    xcb_disconnect(c);
}

bool X11Test::WaitUntilGone(unsigned long window) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string info = Tool("xwininfo -id " + std::to_string(window)).out;
        // An unmapped window counts as gone just as a destroyed one does: neither is reported as
        // IsViewable.
        if (info.find("IsViewable") == std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void X11Test::WriteGains(const BandGains& gains) {
    WriteGainsFile(Settings(), gains);
}

std::vector<unsigned char> X11Test::GainsBytes() {
    return GainsFileBytes(Settings());
}

std::vector<int> X11Test::SavedGains() {
    std::vector<int> gains;
    // Each gain is one byte in two's complement: 99 stays 99, while -99 is stored as 157 and 157 -
    // 256 gives it back.
    for (unsigned char b : GainsBytes())
        gains.push_back(b < 128 ? b : b - 256); // signed bytes
    return gains;
}
