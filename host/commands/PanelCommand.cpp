// eqhost panel: the add-on's panel as X11 windows or in the terminal (eqhost play
// shows it over playback through ALSA, PlayCommand.cpp). Both hand the image the user's own
// settings folder (not a private copy as process does), so that what is set on the panel is saved
// there when the image is unloaded at the end. Meanwhile the folder is marked in use, so that a
// "gains set" (or a second panel) is refused instead of being undone at the end; a save that fails
// is reported with a non-zero status. play with neither a display nor a terminal shows no panel, so
// nothing can change the gains: it hands the image a copy, as process does.

#include "AddOn.h"
#include "Commands.h"
#include "GainsFile.h"
#include "GainsLock.h"
#include "HostError.h"
#include "PanelFrontEnd.h"
#include "PanelSession.h"
#include "Terminal.h"
#include "XDisplay.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
        std::optional<Terminal> terminal;
        if (display) {
            if (!unsaved.empty())
                std::fprintf(stderr, "eqhost: %s\n", unsaved.c_str());
        } else {
            terminal.emplace(); // first: without a terminal the image is not loaded
        }
        before = GainsFileNow(folder);
        AddOn addOn(image, folder);
        AddOn::Plugin plugin = addOn.NewPlugin();
        PanelHooks hooks; // in the terminal, which is the panel's, the note goes under it
        if (!unsaved.empty())
            hooks.status = [unsaved] { return std::vector<std::string>{unsaved}; };
        PanelFrontEnd panel(display.get(), terminal ? &*terminal : nullptr, *plugin, hooks);
        panel.Run();
        lost = panel.DisplayLost();
        hungUp = panel.HungUp();
    } // the panel has gone, then the plug-in and the image: the image saves the gains
    int status = CheckSaved(folder, before, kExitOk);
    PrintGains(folder);
    return EndStatus(DisplayLostStatus(lost, status), hungUp);
}
