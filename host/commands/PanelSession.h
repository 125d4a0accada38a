// What eqhost panel and eqhost play share: the display the panel goes to, the claim
// on the settings folder, the check that the image saved the gains, and the status the
// command ends with.
#ifndef EQHOST_PANEL_SESSION_H
#define EQHOST_PANEL_SESSION_H

#include "Commands.h"
#include "GainsFile.h"
#include "GainsLock.h"
#include "Signals.h"
#include "XDisplay.h"

#include <memory>
#include <string>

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

#endif
