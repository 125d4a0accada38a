// eqhost panel and eqhost play: the add-on's panel as X11 windows or in the terminal,
// alone or over playback through ALSA. Both hand the image the user's own settings folder (not a
// private copy as process does), so that what is set on the panel is saved there
// when the image is unloaded at the end; a "gains set" made meanwhile is replaced
// by the panel's gains then.

#include "AddOn.h"
#include "Commands.h"
#include "Errors.h"
#include "GainsFile.h"
#include "Signals.h"
#include "play/AlsaOutput.h"
#include "play/Player.h"
#include "term/PanelUi.h"
#include "term/Terminal.h"
#include "x11/X11PanelUi.h"
#include "x11/XDisplay.h"

#include <Desktop.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int kKeyWaitMs = 40;         // how often the front end looks at the desktop
constexpr unsigned kLatencyUs = 50000; // the device's buffer: a slider move is heard soon

std::string Clock(double seconds) {
    if (seconds < 0)
        return "?";
    long tenths = std::lround(seconds * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

std::vector<std::string> StatusLines(Player& player) {
    Player::Status s = player.GetStatus();
    std::string line;
    if (s.index == 0)
        line = "Starting";
    else {
        line = std::string(s.paused ? "Paused " : "Playing ") + std::to_string(s.index) + "/" +
               std::to_string(s.count) + " " + std::filesystem::path(s.file).filename().string();
        if (s.playing)
            line += "  " + Clock(s.position) + " / " + Clock(s.duration) + "  clipped " +
                    std::to_string(s.clipped);
    }
    return {line, s.notice};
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
        std::printf("%s\n%s", GainsFilePath(folder).c_str(), FormatGains(gains).c_str());
}

// The X display the panel goes to, or null for the terminal: X11 when a display
// answers, unless the terminal is asked for; asked for X11, no display is an error.
// Before anything is loaded or written.
std::unique_ptr<XDisplay> OpenDisplay(const UiArgs& ui) {
    if (ui.ui == "terminal")
        return nullptr;
    std::string error;
    std::unique_ptr<XDisplay> display = XDisplay::Open("", error);
    if (!display && ui.ui == "x11")
        throw HostError(error);
    if (display) {
        // The platform's screen is the X screen, in the platform's units; at 96 dpi
        // one unit is one pixel.
        double dpi = display->ResourceDpi();
        double scale = ui.scale > 0 ? ui.scale : dpi > 0 ? dpi / 96 : 1;
        desktop::SetScale(scale);
        desktop::SetScreenFrame(BRect(0, 0, static_cast<float>(display->Width() / scale - 1),
                                      static_cast<float>(display->Height() / scale - 1)));
    }
    return display;
}

} // namespace

int RunPanel(const CommonArgs& common, const UiArgs& ui) {
    std::unique_ptr<XDisplay> display = OpenDisplay(ui);
    std::string folder = PrepareSettingsFolder(common.settingsDir);
    InstallHangupHandler();
    std::string image = FindAddOn(common.addOn);
    bool hungUp = false;
    if (display) {
        AddOn addOn(image, folder);
        AddOn::Plugin plugin = addOn.NewPlugin();
        X11PanelUi x11(*display, *plugin, OpenPanel(*plugin));
        x11.Run();
    } else {
        Terminal terminal(kKeyWaitMs); // first: without a terminal the image is not loaded
        AddOn addOn(image, folder);
        AddOn::Plugin plugin = addOn.NewPlugin();
        PanelUi term(terminal, *plugin, OpenPanel(*plugin));
        term.Run();
        hungUp = terminal.Gone();
    } // the panel has gone, then the plug-in and the image: the image saves the gains
    PrintGains(folder);
    return Status(kExitOk, hungUp);
}

int RunPlay(const CommonArgs& common, const PlayArgs& args, const UiArgs& ui) {
    std::unique_ptr<XDisplay> display = OpenDisplay(ui);
    std::string folder = PrepareSettingsFolder(common.settingsDir);
    InstallHangupHandler();
    std::string error;
    std::unique_ptr<AlsaOutput> output = AlsaOutput::Open(args.device, 44100, 2, kLatencyUs, error);
    if (!output)
        throw HostError(error);
    std::string image = FindAddOn(common.addOn);
    bool hungUp = false;
    std::vector<Player::Outcome> outcomes;
    std::string failure;
    auto playerKey = [](Player& player, int key) {
        if (key == ' ')
            player.TogglePause();
        else if (key == 'n' || key == 'N')
            player.Skip();
        else
            return false;
        return true;
    };
    if (display) {
        AddOn addOn(image, folder);
        AddOn::Plugin plugin = addOn.NewPlugin();
        Player player(*plugin, *output, args.files);
        X11PanelHooks hooks;
        hooks.key = [&](int key) { return playerKey(player, key); };
        size_t announced = 0;
        hooks.finished = [&] {
            // The terminal shows which file plays, one line each.
            Player::Status s = player.GetStatus();
            if (s.index != announced) {
                announced = s.index;
                std::printf("Playing %zu/%zu %s\n", s.index, s.count,
                            std::filesystem::path(s.file).filename().string().c_str());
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
        player.Finish(); // the audio thread ends before the plug-in goes
        outcomes = player.Outcomes();
        failure = player.Failure();
    } else {
        Terminal terminal(kKeyWaitMs);
        AddOn addOn(image, folder);
        AddOn::Plugin plugin = addOn.NewPlugin();
        Player player(*plugin, *output, args.files);
        PanelHooks hooks;
        hooks.status = [&] { return StatusLines(player); };
        hooks.help = {"space: pause", "n: next file"};
        hooks.key = [&](int key) { return playerKey(player, key); };
        hooks.finished = [&] { return player.Finished(); };
        PanelUi term(terminal, *plugin, OpenPanel(*plugin), hooks);
        player.Start();
        term.Run();
        hungUp = terminal.Gone();
        player.Finish(); // the audio thread ends before the plug-in goes
        outcomes = player.Outcomes();
        failure = player.Failure();
    } // then the plug-in (closing a panel still open) and the image, which saves the gains
    PrintGains(folder);
    int status = kExitOk;
    for (const Player::Outcome& o : outcomes) {
        if (!o.error.empty()) {
            std::printf("%s (skipped)\n", o.error.c_str());
            status = kExitFailure;
        } else
            std::printf("%s: played %s, %llu %s clipped\n", o.file.c_str(),
                        Clock(o.seconds).c_str(), static_cast<unsigned long long>(o.clipped),
                        o.clipped == 1 ? "sample" : "samples");
    }
    if (!failure.empty())
        throw HostError(failure);
    return Status(status, hungUp);
}
