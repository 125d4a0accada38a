// eqhost panel and eqhost play: the add-on's panel as X11 windows or in the terminal,
// alone or over playback through ALSA. Both hand the image the user's own settings folder (not a
// private copy as process does), so that what is set on the panel is saved there
// when the image is unloaded at the end. Meanwhile the folder is marked in use, so
// that a "gains set" (or a second panel) is refused instead of being undone at the
// end; a save that fails is reported with a non-zero status. play with neither a
// display nor a terminal shows no panel, so nothing can change the gains: it hands the
// image a copy, as process does.

#include "AddOn.h"
#include "AlsaOutput.h"
#include "Commands.h"
#include "Duration.h"
#include "GainsFile.h"
#include "GainsLock.h"
#include "HostError.h"
#include "PanelUi.h"
#include "Player.h"
#include "Preamp.h"
#include "Printable.h"
#include "ScratchSettings.h"
#include "Signals.h"
#include "Terminal.h"
#include "X11PanelUi.h"
#include "XDisplay.h"

#include <Desktop.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace {

constexpr int kKeyWaitMs = 40;         // how often the front end looks at the desktop
constexpr unsigned kLatencyUs = 50000; // the device's buffer: a slider move is heard soon
constexpr auto kStatusWait = std::chrono::milliseconds(100); // the progress line's redraw

std::vector<std::string> StatusLines(Player& player, double preampDb) {
    Player::Status s = player.GetStatus();
    std::string line;
    if (s.index == 0)
        line = "Starting";
    else {
        line = std::string(s.paused ? "Paused " : "Playing ") + std::to_string(s.index) + "/" +
               std::to_string(s.count) + " " +
               Printable(std::filesystem::path(s.file).filename().string());
        if (s.playing)
            line += "  " + Clock(s.position) + " / " + Clock(s.duration) + "  clipped " +
                    std::to_string(s.clipped);
    }
    if (preampDb != 0) {
        char preamp[32];
        std::snprintf(preamp, sizeof preamp, "  preamp %.1f dB", preampDb);
        line += preamp;
    }
    return {line, Printable(s.notice)};
}

// An interrupt or a hang-up ends the command as the signal would: 128 + its number.
int Status(int status, bool hungUp) {
    if (InterruptSignal())
        return 128 + InterruptSignal();
    return hungUp ? 128 + SIGHUP : status;
}

// Shows what the image saved; nothing when the file cannot be read.
void PrintGains(const std::string& folder) {
    bool exists = false;
    Gains gains;
    try {
        gains = ReadGains(folder, &exists);
    } catch (const HostError&) {
        return;
    }
    if (exists)
        std::printf("%s\n%s", Printable(GainsFilePath(folder)).c_str(), FormatGains(gains).c_str());
}

// Marks folder in use by command for as long as the result lives; refuses when
// another panel or player has it.
std::unique_ptr<GainsInUse> Claim(const std::string& folder, const std::string& command) {
    GainsLock lock(folder);
    RefuseIfInUse(folder, "the gains set on this " + command.substr(command.find(' ') + 1));
    return std::make_unique<GainsInUse>(folder, command);
}

// The image saves the gains when it is unloaded, silently: a settings file that has
// not changed since the image was loaded was not saved.
int CheckSaved(const std::string& folder, const GainsFileState& before, int status) {
    if (!(GainsFileNow(folder) == before))
        return status;
    std::string reason = access(folder.c_str(), W_OK) != 0
                             ? std::strerror(errno)
                             : "the settings file could not be written";
    std::fprintf(stderr, "eqhost: the gains could not be saved in %s: %s\n",
                 Printable(folder).c_str(), reason.c_str());
    return status == kExitOk ? kExitFailure : status;
}

// Plays with no panel: a progress line on stderr, redrawn in place on a terminal, else
// one line as each file starts; Ctrl-C (SIGINT, SIGTERM, SIGHUP) stops it.
void PlayWithoutPanel(Player& player, double preampDb) {
    bool terminal = isatty(STDERR_FILENO);
    size_t announced = 0;
    std::string lastNotice;
    player.Start();
    while (!player.Finished() && !InterruptSignal()) {
        Player::Status status = player.GetStatus();
        std::vector<std::string> lines = StatusLines(player, preampDb);
        if (!status.notice.empty() && status.notice != lastNotice) {
            std::fprintf(stderr, "%seqhost: %s\n", terminal ? "\r\x1b[K" : "",
                         Printable(status.notice).c_str());
            lastNotice = status.notice;
        }
        if (terminal)
            std::fprintf(stderr, "\r%s\x1b[K", lines[0].c_str());
        else if (status.playing && status.index != announced) {
            std::fprintf(stderr, "%s\n", lines[0].c_str());
            announced = status.index;
        }
        std::fflush(stderr);
        std::this_thread::sleep_for(kStatusWait);
    }
    player.Finish();
    if (terminal)
        std::fputs("\r\x1b[K", stderr);
}

// The smallest screen, in platform units, that holds the panel (276 x 117) and its
// About alert (311 wide) with room around them: the scale is lowered until the X
// screen is at least this big, so that every window and button is on screen.
constexpr double kRoomWidth = 360, kRoomHeight = 270;
constexpr double kMinScale = 0.5, kMaxScale = 8; // as --scale takes it
// How long a display may take to answer the connection.
constexpr std::chrono::seconds kConnectTimeout{5};

// The platform's pixels per X pixel: --scale, else Xft.dpi / 96 (held to the range
// --scale takes), else 1; lowered where the screen would be too small for the windows.
double ChooseScale(const UiArgs& ui, const XDisplay& display) {
    double dpi = display.ResourceDpi();
    double scale = ui.scale > 0 ? ui.scale
                   : dpi > 0    ? std::clamp(dpi / 96, kMinScale, kMaxScale)
                                : 1;
    double fits = std::min(display.Width() / kRoomWidth, display.Height() / kRoomHeight);
    if (scale <= fits)
        return scale;
    double lowered = std::max(kMinScale, std::floor(fits * 100) / 100);
    if (ui.scale > 0)
        std::fprintf(stderr,
                     "eqhost: at --scale %g the panel would not fit the %dx%d screen; using %g\n",
                     ui.scale, display.Width(), display.Height(), lowered);
    return lowered;
}

// Arms the display's watchdog on a signal for as long as the display lives: no X call
// may hold up the end of the command.
struct WatchOnSignal {
    explicit WatchOnSignal(const XDisplay* display) {
        if (display)
            SetInterruptWatchFd(display->WatchdogFd());
    }
    ~WatchOnSignal() { SetInterruptWatchFd(-1); }
    WatchOnSignal(const WatchOnSignal&) = delete;
    WatchOnSignal& operator=(const WatchOnSignal&) = delete;
};

// The X display the panel goes to, or null for the terminal: X11 when a display
// answers, unless the terminal is asked for; asked for X11, no display is an error.
// A display that is there but cannot be used (it does not answer in time, or its
// screen will not do) is named in unusable. Before anything is loaded or written; a
// signal during the connect ends the command.
std::unique_ptr<XDisplay> OpenDisplay(const UiArgs& ui, std::string& unusable) {
    if (ui.ui == "terminal")
        return nullptr;
    std::string error;
    ConnectLimits limits;
    limits.timeout = kConnectTimeout;
    limits.cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    SetInterruptWakeFd(limits.cancelFd);
    XDisplay::Failure failure = XDisplay::Failure::None;
    std::unique_ptr<XDisplay> display;
    if (!InterruptSignal())
        display = XDisplay::Open("", error, limits, &failure);
    SetInterruptWakeFd(-1);
    close(limits.cancelFd);
    ThrowIfInterrupted();
    if (!display && ui.ui == "x11")
        throw HostError(error);
    if (failure == XDisplay::Failure::Silent || failure == XDisplay::Failure::Unusable)
        unusable = error;
    if (display) {
        // The platform's screen is the X screen, in the platform's units; at 96 dpi
        // one unit is one pixel.
        double scale = ChooseScale(ui, *display);
        desktop::SetScale(scale);
        desktop::SetScreenFrame(BRect(0, 0, static_cast<float>(display->Width() / scale - 1),
                                      static_cast<float>(display->Height() / scale - 1)));
    }
    return display;
}

// Where the display could not be used, says so: a one-line note before the panel
// goes to the terminal, or the reason itself when there is no terminal either.
void NoteUnusableDisplay(const std::string& unusable, bool terminal) {
    if (unusable.empty())
        return;
    if (!terminal)
        throw HostError(unusable);
    std::fprintf(stderr, "eqhost: %s; the panel is shown in the terminal\n", unusable.c_str());
}

// The connection to the display was lost while the panel was open: the panel was
// closed (and its gains saved), but the command did not end as asked.
int DisplayLostStatus(bool lost, int status) {
    if (!lost)
        return status;
    std::fprintf(stderr,
                 "eqhost: the connection to the X display was lost; the panel was closed\n");
    return status == kExitOk ? kExitFailure : status;
}

} // namespace

int RunPanel(const CommonArgs& common, const UiArgs& ui) {
    std::string unusable;
    std::unique_ptr<XDisplay> display = OpenDisplay(ui, unusable);
    WatchOnSignal watch(display.get());
    if (!display)
        NoteUnusableDisplay(unusable, isatty(STDIN_FILENO) && isatty(STDOUT_FILENO));
    std::string folder = PrepareSettingsFolder(common.settingsDir);
    std::string image = FindAddOn(common.addOn);
    bool hungUp = false;
    bool lost = false;
    GainsFileState before;
    {
        std::unique_ptr<GainsInUse> inUse = Claim(folder, "eqhost panel");
        std::string unsaved = UnsavableNote(folder);
        if (display) {
            if (!unsaved.empty())
                std::fprintf(stderr, "eqhost: %s\n", unsaved.c_str());
            before = GainsFileNow(folder);
            AddOn addOn(image, folder);
            AddOn::Plugin plugin = addOn.NewPlugin();
            X11PanelUi x11(*display, *plugin, OpenPanel(*plugin));
            x11.Run();
            lost = x11.DisplayLost();
        } else {
            Terminal terminal(kKeyWaitMs); // first: without a terminal the image is not loaded
            before = GainsFileNow(folder);
            AddOn addOn(image, folder);
            AddOn::Plugin plugin = addOn.NewPlugin();
            PanelHooks hooks; // the terminal is the panel's: the note goes under it
            if (!unsaved.empty())
                hooks.status = [unsaved] { return std::vector<std::string>{unsaved}; };
            PanelUi term(terminal, *plugin, OpenPanel(*plugin), hooks);
            term.Run();
            hungUp = terminal.Gone();
        }
    } // the panel has gone, then the plug-in and the image: the image saves the gains
    int status = CheckSaved(folder, before, kExitOk);
    PrintGains(folder);
    return Status(DisplayLostStatus(lost, status), hungUp);
}

int RunPlay(const CommonArgs& common, const PlayArgs& args, const UiArgs& ui) {
    PreampChoice preamp = ParsePreamp(args.preamp);
    std::string unusable;
    std::unique_ptr<XDisplay> display = OpenDisplay(ui, unusable);
    WatchOnSignal watch(display.get());
    std::string folder = PrepareSettingsFolder(common.settingsDir);
    std::string error;
    std::unique_ptr<AlsaOutput> output = AlsaOutput::Open(args.device, 44100, 2, kLatencyUs, error);
    if (!output)
        throw HostError(error);
    std::string image = FindAddOn(common.addOn);
    // With neither a display nor a terminal nothing can change the gains: the image gets
    // a copy of them, so that it saves nothing over a gains set made meanwhile.
    bool terminalPanel = !display && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    bool withPanel = display || terminalPanel;
    if (!unusable.empty())
        std::fprintf(stderr, "eqhost: %s; %s\n", unusable.c_str(),
                     terminalPanel ? "the panel is shown in the terminal"
                                   : "playing without a panel");
    std::optional<ScratchSettings> scratch;
    if (!withPanel) {
        scratch.emplace();
        scratch->CopyFrom(folder);
    }
    bool hungUp = false;
    bool lost = false;
    std::vector<Player::Outcome> outcomes;
    std::string failure;
    GainsFileState before;
    {
        std::unique_ptr<GainsInUse> inUse;
        std::string unsaved;
        if (withPanel) {
            inUse = Claim(folder, "eqhost player");
            unsaved = UnsavableNote(folder);
        }
        if (display && !unsaved.empty())
            std::fprintf(stderr, "eqhost: %s\n", unsaved.c_str());
        std::optional<Terminal> terminal;
        if (terminalPanel)
            terminal.emplace(kKeyWaitMs); // first: without a terminal the image is not loaded
        before = GainsFileNow(folder);
        AddOn addOn(image, scratch ? scratch->Path() : folder);
        // The terminal panel takes the screen: the measured preamp is shown in its status.
        double preampDb = ResolvePreampDb(addOn, preamp, terminalPanel);
        AddOn::Plugin plugin = addOn.NewPlugin();
        Player player(*plugin, *output, args.files, std::pow(10.0, preampDb / 20));
        auto playerKey = [&player](int key) {
            if (key == ' ')
                player.TogglePause();
            else if (key == 'n' || key == 'N')
                player.Skip();
            else
                return false;
            return true;
        };
        if (!withPanel) {
            PlayWithoutPanel(player, preampDb);
        } else if (display) {
            X11PanelHooks hooks;
            hooks.key = playerKey;
            size_t announced = 0;
            hooks.finished = [&] {
                // The terminal shows which file plays, one line each.
                Player::Status s = player.GetStatus();
                if (s.index != announced) {
                    announced = s.index;
                    std::printf(
                        "Playing %zu/%zu %s\n", s.index, s.count,
                        Printable(std::filesystem::path(s.file).filename().string()).c_str());
                    std::fflush(stdout);
                }
                return player.Finished();
            };
            X11PanelUi x11(*display, *plugin, OpenPanel(*plugin), hooks);
            player.SetListener([&x11] { x11.Wake(); });
            struct FinishFirst { // the audio thread, which wakes x11, ends before x11 goes
                Player& player;
                ~FinishFirst() { player.Finish(); }
            } finishFirst{player};
            player.Start();
            x11.Run();
            lost = x11.DisplayLost();
        } else {
            PanelHooks hooks;
            hooks.status = [&] {
                std::vector<std::string> lines = StatusLines(player, preampDb);
                if (!unsaved.empty())
                    lines.push_back(unsaved);
                return lines;
            };
            hooks.help = {"space: pause", "n: next file"};
            hooks.key = playerKey;
            hooks.finished = [&] { return player.Finished(); };
            PanelUi term(*terminal, *plugin, OpenPanel(*plugin), hooks);
            player.Start();
            term.Run();
            hungUp = terminal->Gone();
        }
        player.Finish(); // the audio thread ends before the plug-in goes
        outcomes = player.Outcomes();
        failure = player.Failure();
    } // then the plug-in (closing a panel still open) and the image, which saves the gains
    int status = withPanel ? CheckSaved(folder, before, kExitOk) : kExitOk;
    if (withPanel)
        PrintGains(folder);
    for (const Player::Outcome& o : outcomes) {
        if (!o.error.empty()) {
            std::printf("%s (skipped)\n", Printable(o.error).c_str());
            status = kExitFailure;
        } else
            std::printf("%s: played %s, %llu %s clipped\n", Printable(o.file).c_str(),
                        Clock(o.seconds).c_str(), static_cast<unsigned long long>(o.clipped),
                        o.clipped == 1 ? "sample" : "samples");
    }
    if (!failure.empty())
        throw HostError(failure);
    return Status(DisplayLostStatus(lost, status), hungUp);
}
