#include "PanelSession.h"

#include "HostError.h"
#include "Printable.h"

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

namespace {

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

} // namespace

// An interrupt or a hang-up ends the command as the signal would: 128 + its number.
int EndStatus(int status, bool hungUp) {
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

PanelChoice::PanelChoice(const CommonArgs& common, const UiArgs& ui, bool noPanel) {
    std::string unusable;
    if (!noPanel)
        display_ = OpenDisplay(ui, unusable);
    watch_.emplace(display_.get());
    folder_ = PrepareSettingsFolder(common.settingsDir);
    terminal_ = !noPanel && !display_ && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    unusable_ = unusable;
}

void PanelChoice::Settle(const char* withoutPanel) {
    if (!unusable_.empty())
        std::fprintf(stderr, "eqhost: %s; %s\n", unusable_.c_str(),
                     terminal_ ? "the panel is shown in the terminal" : withoutPanel);
    if (!WithPanel()) {
        scratch_.emplace();
        scratch_->CopyFrom(folder_);
    }
}

int PanelChoice::Saved() const {
    if (!WithPanel())
        return kExitOk;
    int status = CheckSaved(folder_, before_, kExitOk);
    PrintGains(folder_);
    return status;
}

PanelChoice::Claim::Claim(PanelChoice& choice, const std::string& command) {
    if (choice.WithPanel()) {
        inUse_ = ::Claim(choice.folder_, command);
        unsaved_ = UnsavableNote(choice.folder_);
    }
    if (choice.display_ && !unsaved_.empty())
        std::fprintf(stderr, "eqhost: %s\n", unsaved_.c_str());
    if (choice.terminal_)
        terminal_.emplace();
    choice.before_ = GainsFileNow(choice.folder_);
}

std::vector<std::string> PanelChoice::Claim::WithNote(std::vector<std::string> lines) const {
    if (!unsaved_.empty())
        lines.push_back(unsaved_);
    return lines;
}

void ShowProgress(const Waker& waker, const std::function<void()>& start,
                  const std::function<bool()>& done, const std::function<Progress()>& now,
                  const std::function<void()>& stop) {
    bool terminal = isatty(STDERR_FILENO);
    SetInterruptWakeFd(waker.fd);
    struct Unhook {
        ~Unhook() { SetInterruptWakeFd(-1); }
    } unhook;
    start();
    std::string lastNotice, lastPlace;
    while (!done() && !InterruptSignal()) {
        Progress progress = now();
        if (!progress.notice.empty() && progress.notice != lastNotice) {
            std::fprintf(stderr, "%seqhost: %s\n", terminal ? "\r\x1b[K" : "",
                         Printable(progress.notice).c_str());
            lastNotice = progress.notice;
        }
        if (terminal)
            std::fprintf(stderr, "\r%s\x1b[K", progress.line.c_str());
        else if (!progress.place.empty() && progress.place != lastPlace) {
            std::fprintf(stderr, "%s\n", progress.line.c_str());
            lastPlace = progress.place;
        }
        std::fflush(stderr);
        waker.Wait();
    }
    stop();
    if (terminal)
        std::fputs("\r\x1b[K", stderr);
}
