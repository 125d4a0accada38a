// eqhost sink: the add-on as a PipeWire sink for the whole desktop, with its panel as
// for panel and play (X11 or the terminal), so that a slider moved changes what every
// application plays. The image gets the user's own settings folder, marked in use, and
// saves the gains when it is unloaded at the end; without a panel (--no-panel, or
// neither a display nor a terminal) nothing can change the gains, so it gets a copy,
// as play does, and the sink runs until a signal.

#include "AddOn.h"
#include "AddOnRate.h"
#include "Commands.h"
#include "HostError.h"
#include "PanelFrontEnd.h"
#include "PanelSession.h"
#include "PipeWireSink.h"
#include "Printable.h"
#include "SinkBridge.h"
#include "SinkKeeper.h"
#include "Waker.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Runs with no panel until a signal, or until the daemon went away for good: the
// status line on stderr, off a terminal a line for each new place the audio goes.
void RunWithoutPanel(SinkKeeper& keeper) {
    auto waker = std::make_shared<Waker>();
    keeper.SetListener([waker] { waker->Wake(); });
    ShowProgress(
        *waker, [&keeper] { keeper.Start(); }, [&keeper] { return keeper.Ended(); },
        [&keeper] {
            SinkStatus status = keeper.Status();
            return Progress{keeper.Notice(), Printable(StatusLine(status)),
                            status.connected ? status.target : ""};
        },
        [&keeper] { keeper.Stop(); });
}

} // namespace

int RunSink(const CommonArgs& common, const SinkArgs& args, const UiArgs& ui) {
    if (args.status) {
        std::string error;
        if (!PrintSinkStatus(error))
            throw HostError(error);
        return kExitOk;
    }
    PanelChoice choice(common, ui, args.noPanel);
    std::string image = FindAddOn(common.addOn);
    choice.Settle("running without a panel");
    SinkOptions options;
    options.target = args.target;
    options.makeDefault = args.makeDefault;
    bool hungUp = false;
    bool lost = false;
    bool ended = false;
    {
        PanelChoice::Claim claim(choice, "eqhost sink");
        AddOn addOn(image, choice.ImageFolder());
        AddOn::Plugin plugin = addOn.NewPlugin();
        if (!plugin->Init(kAddOnRate, 2, false))
            throw HostError("the add-on refuses 44100 Hz 16-bit stereo");
        SinkBridge bridge(*plugin);
        {
            SinkKeeper keeper(bridge, options, !args.noReconnect);
            if (!choice.WithPanel()) {
                RunWithoutPanel(keeper);
            } else {
                PanelHooks hooks;
                hooks.finished = [&keeper] { return keeper.Ended(); };
                hooks.status = [&] {
                    return claim.WithNote(
                        {StatusLine(keeper.Status()), Printable(keeper.Notice())});
                };
                PanelFrontEnd panel(choice.Display(), claim.TerminalPanel(), *plugin, hooks);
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
    int status = choice.Saved();
    if (ended) {
        std::fprintf(stderr, "eqhost: PipeWire went away; the sink has ended (--no-reconnect)\n");
        status = kExitFailure;
    }
    return EndStatus(DisplayLostStatus(lost, status), hungUp);
}
