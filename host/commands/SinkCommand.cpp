// eqhost sink: the add-on as a PipeWire sink for the whole desktop, with its panel as
// for panel and play (X11 or the terminal), so that a slider moved changes what every
// application plays. The image gets the user's own settings folder, marked in use, and
// saves the gains when it is unloaded at the end; without a panel (--no-panel, or
// neither a display nor a terminal) nothing can change the gains, so it gets a copy,
// as play does, and the sink runs until a signal.

#include "AddOn.h"
#include "AddOnRate.h"
#include "Commands.h"
#include "GainsFile.h"
#include "GainsLock.h"
#include "HostError.h"
#include "PanelFrontEnd.h"
#include "PanelSession.h"
#include "PipeWireSink.h"
#include "Printable.h"
#include "ScratchSettings.h"
#include "Signals.h"
#include "SinkBridge.h"
#include "SinkKeeper.h"
#include "Terminal.h"
#include "Waker.h"
#include "XDisplay.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs with no panel until a signal, or until the daemon went away for good: the
// status line on stderr, redrawn in place on a terminal, else a line for each notice
// and for each new place the audio goes.
void RunWithoutPanel(SinkKeeper& keeper) {
    bool terminal = isatty(STDERR_FILENO);
    auto waker = std::make_shared<Waker>();
    keeper.SetListener([waker] { waker->Wake(); });
    SetInterruptWakeFd(waker->fd);
    struct Unhook {
        ~Unhook() { SetInterruptWakeFd(-1); }
    } unhook;
    keeper.Start();
    std::string lastNotice, lastTarget;
    while (!InterruptSignal() && !keeper.Ended()) {
        SinkStatus status = keeper.Status();
        std::string notice = keeper.Notice();
        if (notice != lastNotice) {
            std::fprintf(stderr, "%seqhost: %s\n", terminal ? "\r\x1b[K" : "",
                         Printable(notice).c_str());
            lastNotice = notice;
        }
        if (terminal)
            std::fprintf(stderr, "\r%s\x1b[K", Printable(StatusLine(status)).c_str());
        else if (status.connected && status.target != lastTarget) {
            std::fprintf(stderr, "%s\n", Printable(StatusLine(status)).c_str());
            lastTarget = status.target;
        }
        std::fflush(stderr);
        waker->Wait();
    }
    keeper.Stop();
    if (terminal)
        std::fputs("\r\x1b[K", stderr);
}

} // namespace

int RunSink(const CommonArgs& common, const SinkArgs& args, const UiArgs& ui) {
    if (args.status) {
        std::string error;
        if (!PrintSinkStatus(error))
            throw HostError(error);
        return kExitOk;
    }
    std::string unusable;
    std::unique_ptr<XDisplay> display;
    if (!args.noPanel)
        display = OpenDisplay(ui, unusable);
    WatchOnSignal watch(display.get());
    std::string folder = PrepareSettingsFolder(common.settingsDir);
    std::string image = FindAddOn(common.addOn);
    bool terminalPanel = !args.noPanel && !display && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    bool withPanel = display || terminalPanel;
    if (!unusable.empty())
        std::fprintf(stderr, "eqhost: %s; %s\n", unusable.c_str(),
                     terminalPanel ? "the panel is shown in the terminal"
                                   : "running without a panel");
    std::optional<ScratchSettings> scratch;
    if (!withPanel) {
        scratch.emplace();
        scratch->CopyFrom(folder);
    }
    SinkOptions options;
    options.target = args.target;
    options.makeDefault = args.makeDefault;
    bool hungUp = false;
    bool lost = false;
    bool ended = false;
    GainsFileState before;
    {
        std::unique_ptr<GainsInUse> inUse;
        std::string unsaved;
        if (withPanel) {
            inUse = Claim(folder, "eqhost sink");
            unsaved = UnsavableNote(folder);
        }
        if (display && !unsaved.empty())
            std::fprintf(stderr, "eqhost: %s\n", unsaved.c_str());
        std::optional<Terminal> terminal;
        if (terminalPanel)
            terminal.emplace(); // first: without a terminal the image is not loaded
        before = GainsFileNow(folder);
        AddOn addOn(image, scratch ? scratch->Path() : folder);
        AddOn::Plugin plugin = addOn.NewPlugin();
        if (!plugin->Init(kAddOnRate, 2, false))
            throw HostError("the add-on refuses 44100 Hz 16-bit stereo");
        SinkBridge bridge(*plugin);
        {
            SinkKeeper keeper(bridge, options, !args.noReconnect);
            if (!withPanel) {
                RunWithoutPanel(keeper);
            } else {
                PanelHooks hooks;
                hooks.finished = [&keeper] { return keeper.Ended(); };
                hooks.status = [&] {
                    std::vector<std::string> lines{StatusLine(keeper.Status()),
                                                   Printable(keeper.Notice())};
                    if (!unsaved.empty())
                        lines.push_back(unsaved);
                    return lines;
                };
                PanelFrontEnd panel(display.get(), terminal ? &*terminal : nullptr, *plugin, hooks);
                keeper.SetListener([&panel] { panel.Wake(); });
                struct StopFirst { // the keeper, which wakes the panel, ends before it goes
                    SinkKeeper& keeper;
                    ~StopFirst() { keeper.Stop(); }
                } stopFirst{keeper};
                keeper.Start();
                panel.Run();
                lost = panel.DisplayLost();
                hungUp = panel.HungUp();
            }
            ended = keeper.Ended();
        } // the node goes and the default is given back before the plug-in goes
    }     // then the plug-in (closing a panel still open) and the image, which saves the gains
    int status = withPanel ? CheckSaved(folder, before, kExitOk) : kExitOk;
    if (withPanel)
        PrintGains(folder);
    if (ended) {
        std::fprintf(stderr, "eqhost: PipeWire went away; the sink has ended (--no-reconnect)\n");
        status = kExitFailure;
    }
    return EndStatus(DisplayLostStatus(lost, status), hungUp);
}
