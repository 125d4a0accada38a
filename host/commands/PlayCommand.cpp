// eqhost play: the files played through ALSA with the add-on's panel as X11 windows or
// in the terminal (see PanelCommand.cpp for the settings folder it shares). With neither
// a display nor a terminal it shows no panel, so nothing can change the gains: it hands
// the image a copy, as process does.

#include "AddOn.h"
#include "AddOnRate.h"
#include "AlsaOutput.h"
#include "Commands.h"
#include "Duration.h"
#include "HostError.h"
#include "PanelFrontEnd.h"
#include "PanelSession.h"
#include "Player.h"
#include "Preamp.h"
#include "Printable.h"
#include "Waker.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

constexpr unsigned kLatencyUs = 50000; // the device's buffer: a slider move is heard soon

std::string LoudnessText(double gainDb) {
    char text[48];
    std::snprintf(text, sizeof text, "loudness gain %+.1f dB", gainDb);
    return text;
}

std::vector<std::string> StatusLines(Player& player, double preampDb, bool matching) {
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
        if (s.playing && matching)
            line += "  " + LoudnessText(s.loudnessDb);
    }
    if (preampDb != 0) {
        char preamp[32];
        std::snprintf(preamp, sizeof preamp, "  preamp %.1f dB", preampDb);
        line += preamp;
    }
    return {line, Printable(s.notice)};
}

// Plays with no panel: a progress line on stderr, one line as each file starts off a
// terminal; Ctrl-C (SIGINT, SIGTERM, SIGHUP) stops it.
void PlayWithoutPanel(Player& player, double preampDb, bool matching) {
    auto waker = std::make_shared<Waker>();
    player.SetListener([waker] { waker->Wake(); });
    player.SetProgressListener([waker] { waker->Wake(); });
    ShowProgress(
        *waker, [&player] { player.Start(); }, [&player] { return player.Finished(); },
        [&] {
            Player::Status status = player.GetStatus();
            return Progress{status.notice, StatusLines(player, preampDb, matching)[0],
                            status.playing ? std::to_string(status.index) : ""};
        },
        [&player] { player.Finish(); });
}

} // namespace

int RunPlay(const CommonArgs& common, const PlayArgs& args, const UiArgs& ui) {
    PreampChoice preamp = ParsePreamp(args.preamp);
    PanelChoice choice(common, ui, false);
    std::string error;
    std::unique_ptr<AlsaOutput> output =
        AlsaOutput::Open(args.device, kAddOnRate, 2, kLatencyUs, error);
    if (!output)
        throw HostError(error);
    std::string image = FindAddOn(common.addOn);
    choice.Settle("playing without a panel");
    bool hungUp = false;
    bool lost = false;
    std::vector<Player::Outcome> outcomes;
    std::string failure;
    {
        PanelChoice::Claim claim(choice, "eqhost player");
        AddOn addOn(image, choice.ImageFolder());
        // The terminal panel takes the screen: the measured preamp is shown in its status.
        double preampDb = ResolvePreampDb(addOn, preamp, choice.InTerminal());
        AddOn::Plugin plugin = addOn.NewPlugin();
        Player player(*plugin, *output, args.files, std::pow(10.0, preampDb / 20),
                      args.matchLoudness);
        auto playerKey = [&player](int key) {
            if (key == ' ')
                player.TogglePause();
            else if (key == 'n' || key == 'N')
                player.Skip();
            else
                return false;
            return true;
        };
        if (!choice.WithPanel()) {
            PlayWithoutPanel(player, preampDb, args.matchLoudness);
        } else {
            PanelHooks hooks;
            hooks.key = playerKey;
            size_t announced = 0;
            hooks.finished = [&] {
                // The X11 panel has no status: the terminal shows which file plays, one
                // line each.
                Player::Status s = player.GetStatus();
                if (choice.Display() && s.index != announced) {
                    announced = s.index;
                    std::printf(
                        "Playing %zu/%zu %s\n", s.index, s.count,
                        Printable(std::filesystem::path(s.file).filename().string()).c_str());
                    std::fflush(stdout);
                }
                return player.Finished();
            };
            // Under the terminal's panel.
            hooks.status = [&] {
                return claim.WithNote(StatusLines(player, preampDb, args.matchLoudness));
            };
            hooks.help = {"space: pause", "n: next file"};
            PanelFrontEnd panel(choice.Display(), claim.TerminalPanel(), *plugin, hooks);
            // The player tells of every change its status line shows.
            player.SetListener([&panel] { panel.Wake(); });
            if (panel.ShowsStatus())
                player.SetProgressListener([&panel] { panel.Wake(); });
            struct FinishFirst { // the audio thread, which wakes the panel, ends before it goes
                Player& player;
                ~FinishFirst() { player.Finish(); }
            } finishFirst{player};
            player.Start();
            panel.Run();
            lost = panel.DisplayLost();
            hungUp = panel.HungUp();
        }
        player.Finish(); // the audio thread ends before the plug-in goes
        outcomes = player.Outcomes();
        failure = player.Failure();
    } // then the plug-in (closing a panel still open) and the image, which saves the gains
    int status = choice.Saved();
    for (const Player::Outcome& o : outcomes) {
        if (!o.error.empty()) {
            std::printf("%s (skipped)\n", Printable(o.error).c_str());
            status = kExitFailure;
        } else
            std::printf("%s: played %s, %llu %s clipped%s\n", Printable(o.file).c_str(),
                        Clock(o.seconds).c_str(), static_cast<unsigned long long>(o.clipped),
                        o.clipped == 1 ? "sample" : "samples",
                        args.matchLoudness
                            ? (", " + LoudnessText(o.loudnessDb) + " at the end").c_str()
                            : "");
    }
    if (!failure.empty())
        throw HostError(failure);
    return EndStatus(DisplayLostStatus(lost, status), hungUp);
}
