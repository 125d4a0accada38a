// The panel when the X display misbehaves, as a person would meet it: a server that
// stops answering (stopped with SIGSTOP) while the panel is open still lets a signal
// end eqhost with the gains saved and the folder's in-use note gone; a display that
// takes the connection and never answers, or whose screen the panel cannot use, is
// said in one line instead of hanging or blaming the terminal; a display that goes
// away during play, or a window destroyed by another client, ends the panel as a close
// does.

#include "HostHarness.h"
#include "X11Fixture.h"

#include <sndfile.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// Status limits: generous, for a loaded machine; a hang fails them by far.
constexpr auto kEnds = std::chrono::seconds(60);

class DisplayFaults : public X11Test {
protected:
    // The settings folder's in-use note is still there.
    bool NoteLeft() const { return std::filesystem::exists(Settings() + "/.eqhost-in-use"); }
};

// A local X display that takes connections and never answers: a listening socket at
// the abstract name xcb tries first for ":N", on the first free number. The kernel
// completes each connection into the backlog; nobody reads it.
class SilentDisplay {
public:
    SilentDisplay() {
        for (int n = 600; n < 1000 && fd < 0; n++) {
            int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
            std::memcpy(address.sun_path + 1, name.data(), name.size()); // abstract
            auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (bind(s, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(s, 16) == 0) {
                fd = s;
                display = ":" + std::to_string(n);
            } else {
                close(s);
            }
        }
    }
    ~SilentDisplay() {
        if (fd >= 0)
            close(fd);
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    std::string display; // empty: no free number
private:
    int fd = -1;
};

// eqhost panel, asked for X11 or for no front end in particular.
std::vector<std::string> PanelArgs(bool askedForX11) {
    if (askedForX11)
        return {"panel", "--ui", "x11"};
    return {"panel"};
}

size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// The server stops answering with the panel open and a gain changed; a signal still
// ends eqhost promptly: the gains are saved, the in-use note is gone, and the exit
// status is the signal's.
TEST_F(DisplayFaults, ASignalEndsThePanelAndSavesTheGainsWhileTheServerIsStopped) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        unsigned long w = 0;
        ASSERT_NO_FATAL_FAILURE(StartPanelWithZeroGains(&w));
        Keys(w, {"Tab", "Up"});
        // The step has reached the window once its redraw is on screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(kill(server->Pid(), SIGSTOP), 0);
        kill(host, signal);
        int status = WaitForExit(kEnds);
        kill(server->Pid(), SIGCONT);
        EXPECT_EQ(status, 128 + signal) << HostErrors();
        EXPECT_EQ(SavedGains(), (std::vector<int>{0, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_FALSE(NoteLeft());
        server.reset();
    }
}

// A display that takes the connection and never answers: asked for X11, a one-line
// error; asked for nothing, the same line where there is no terminal to fall back to
// (not "the panel needs a terminal"); a signal during the wait ends eqhost.
TEST_F(DisplayFaults, ADisplayThatNeverAnswersIsNamedInOneLineAndDoesNotHang) {
    SilentDisplay silent;
    ASSERT_FALSE(silent.display.empty()) << "no free display number";
    ASSERT_NO_FATAL_FAILURE(UseDisplay(silent.display));
    WriteGains({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    for (bool askedForX11 : {true, false}) {
        SCOPED_TRACE(askedForX11 ? "--ui x11" : "no --ui");
        StartHost(PanelArgs(askedForX11));
        EXPECT_EQ(WaitForExit(kEnds), 1) << HostErrors();
        std::string err = HostErrors();
        EXPECT_EQ(err.find("eqhost: the X display " + silent.display + " does not answer"), 0u)
            << err;
        EXPECT_EQ(Lines(err), 1u) << err;
        EXPECT_FALSE(NoteLeft());
    }
    EXPECT_EQ(SavedGains(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    StartHost({"panel", "--ui", "x11"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // into the connect
    kill(host, SIGTERM);
    int status = WaitForExit(kEnds);
    // Ended by the signal, or by the time limit when the machine was slow to get there.
    EXPECT_TRUE(status == 128 + SIGTERM ||
                (status == 1 && HostErrors().find("does not answer") != std::string::npos))
        << status << ": " << HostErrors();
}

// A 16-bit screen: the panel says that the display will not do, in one line, rather
// than that it needs a terminal.
TEST_F(DisplayFaults, ADisplayOfADepthThePanelCannotUseIsNamed) {
    ASSERT_NO_FATAL_FAILURE(StartServer(1024, 768, 16));
    for (bool askedForX11 : {true, false}) {
        SCOPED_TRACE(askedForX11 ? "--ui x11" : "no --ui");
        StartHost(PanelArgs(askedForX11));
        EXPECT_EQ(WaitForExit(), 1) << HostErrors();
        std::string err = HostErrors();
        EXPECT_NE(err.find("has no 24-bit true-colour screen"), std::string::npos) << err;
        EXPECT_EQ(err.find("terminal"), std::string::npos) << err;
        EXPECT_EQ(Lines(err), 1u) << err;
    }
}

// The display goes away while play plays: the panel closes (its gains kept), play
// stops, says why in one line and fails, after what it played.
TEST_F(DisplayFaults, PlayThatLosesTheDisplaySaysSoAndFails) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    WriteGains({});
    Audio audio;
    audio.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    audio.samples = TestNoise(44100 * 2 * 60, 2); // a minute: still playing at the end
    WriteAudio(File("long.wav"), audio);
    StartHost({"play", "--device", "null", File("long.wav")});
    unsigned long w = WaitForWindow("Equalizer");
    ASSERT_NE(w, 0u) << HostErrors();
    Keys(w, {"Tab", "Up"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.reset();
    EXPECT_EQ(WaitForExit(kEnds), 1) << HostErrors();
    EXPECT_NE(HostErrors().find("eqhost: the connection to the X display was lost"),
              std::string::npos)
        << HostErrors();
    EXPECT_NE(HostOutput().find("long.wav: played"), std::string::npos) << HostOutput();
    EXPECT_EQ(SavedGains(), (std::vector<int>{0, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Another client destroys a window (xdotool windowclose, XDestroyWindow): for the
// panel that is its close, so eqhost ends with the gains saved; for the About alert,
// its button, so the panel stays.
TEST_F(DisplayFaults, AWindowDestroyedByAnotherClientIsClosed) {
    unsigned long w = 0;
    ASSERT_NO_FATAL_FAILURE(StartPanelWithZeroGains(&w));
    Keys(w, {"Tab", "Up", "a"});
    unsigned long alert = WaitForAlert(w);
    ASSERT_NE(alert, 0u) << "no About alert";
    ASSERT_EQ(Tool("xdotool windowclose " + std::to_string(alert)).status, 0);
    for (int i = 0; i < 500 && HostWindows().size() != 1; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(HostWindows(), std::vector<unsigned long>{w});
    EXPECT_LT(WaitForExit(std::chrono::milliseconds(200)), 0) << "the panel went with the alert";

    ASSERT_EQ(Tool("xdotool windowclose " + std::to_string(w)).status, 0);
    EXPECT_EQ(WaitForExit(), 0) << HostErrors();
    EXPECT_EQ(SavedGains(), (std::vector<int>{0, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(NoteLeft());
}
