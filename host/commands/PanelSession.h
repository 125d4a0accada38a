// What eqhost panel, play and sink share: the display the panel goes to, the claim
// on the settings folder, the check that the image saved the gains, and the status the
// command ends with; for play and sink, the choice of a panel or none and the status
// shown on stderr without one.
#ifndef EQHOST_PANEL_SESSION_H
#define EQHOST_PANEL_SESSION_H

#include "Commands.h"
#include "GainsFile.h"
#include "GainsLock.h"
#include "ScratchSettings.h"
#include "Signals.h"
#include "Terminal.h"
#include "Waker.h"
#include "XDisplay.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An interrupt or a hang-up ends the command as the signal would: 128 + its number.
int EndStatus(int status, bool hungUp);

// Shows what the image saved; nothing when the file cannot be read.
void PrintGains(const std::string& folder);

// Marks folder in use by command for as long as the result lives; refuses when
// another panel or player has it.
std::unique_ptr<GainsInUse> Claim(const std::string& folder, const std::string& command);

// The image saves the gains when it is unloaded, silently: a settings file that has
// not changed since the image was loaded was not saved.
int CheckSaved(const std::string& folder, const GainsFileState& before, int status);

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
std::unique_ptr<XDisplay> OpenDisplay(const UiArgs& ui, std::string& unusable);

// Where the display could not be used, says so: a one-line note before the panel
// goes to the terminal, or the reason itself when there is no terminal either.
void NoteUnusableDisplay(const std::string& unusable, bool terminal);

// The connection to the display was lost while the panel was open: the panel was
// closed (and its gains saved), but the command did not end as asked.
int DisplayLostStatus(bool lost, int status);

// Where play and sink run: with the panel (X11 windows, else the terminal when stdin
// and stdout are one) on the user's own settings folder, or with none (asked for, or
// neither there) on a copy of it: nothing can then change the gains, and the image must
// save nothing over a gains set made meanwhile.
class PanelChoice {
public:
    // Before anything is loaded or written: the display unless noPanel, its watchdog
    // armed for as long as this lives, and the settings folder.
    PanelChoice(const CommonArgs& common, const UiArgs& ui, bool noPanel);

    // Names a display that could not be used, and where the command goes on (the
    // terminal's panel, else withoutPanel); with no panel, makes the copy.
    void Settle(const char* withoutPanel);

    XDisplay* Display() const { return display_.get(); }
    bool InTerminal() const { return terminal_; }
    bool WithPanel() const { return display_ || terminal_; }
    // The folder the image gets: the user's own, or the copy.
    std::string ImageFolder() const { return scratch_ ? scratch_->Path() : folder_; }

    // After the image has gone, with a panel: whether it saved the gains (CheckSaved),
    // and what it saved; kExitOk with none.
    int Saved() const;

    // Made before the image is loaded, and living until it has gone: with a panel, the
    // folder claimed for command and the terminal taken where the panel goes there
    // (before the image: without a terminal it is not loaded). A folder the gains
    // cannot be saved in is noted at once for the X11 panel, which has no status, and
    // under the terminal's (WithNote).
    class Claim {
    public:
        Claim(PanelChoice& choice, const std::string& command);
        Terminal* TerminalPanel() { return terminal_ ? &*terminal_ : nullptr; }
        // lines, with the note under them.
        std::vector<std::string> WithNote(std::vector<std::string> lines) const;

    private:
        std::unique_ptr<GainsInUse> inUse_;
        std::string unsaved_;
        std::optional<Terminal> terminal_;
    };

private:
    std::unique_ptr<XDisplay> display_;
    std::optional<WatchOnSignal> watch_;
    std::string unusable_; // the display that could not be used
    std::string folder_;
    bool terminal_ = false;
    std::optional<ScratchSettings> scratch_;
    GainsFileState before_; // as the image found it
};

// What a command with no panel shows of its state at one moment.
struct Progress {
    std::string notice; // a line of its own each time it changes, once it is not empty
    std::string line;   // the status line
    // What the line is about (the file that plays, where the audio goes), empty for
    // nothing yet: off a terminal the line is printed once for each new one.
    std::string place;
};

// With no panel: the status on stderr until done() or a signal, redrawn in place on
// a terminal; asleep until waker is woken (the caller hooks it to what it runs) or a
// signal arrives. start is called once the signal would wake it; stop at the end.
void ShowProgress(const Waker& waker, const std::function<void()>& start,
                  const std::function<bool()>& done, const std::function<Progress()>& now,
                  const std::function<void()>& stop);

#endif
