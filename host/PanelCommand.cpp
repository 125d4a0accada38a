// eqhost panel and eqhost play: the add-on's panel in the terminal, alone or over
// playback through ALSA. Both hand the image the user's own settings folder (not a
// private copy as process does), so that what is set on the panel is saved there
// when the image is unloaded at the end; a "gains set" made meanwhile is replaced
// by the panel's gains then.

#include "AddOn.h"
#include "Commands.h"
#include "Errors.h"
#include "GainsFile.h"
#include "GainsLock.h"
#include "Signals.h"
#include "play/AlsaOutput.h"
#include "play/Player.h"
#include "term/PanelUi.h"
#include "term/Terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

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
    std::fprintf(stderr, "eqhost: the gains could not be saved in %s: %s\n", folder.c_str(),
                 reason.c_str());
    return status == kExitOk ? kExitFailure : status;
}

} // namespace

int RunPanel(const CommonArgs& common) {
    std::string folder = PrepareSettingsFolder(common.settingsDir);
    std::string image = FindAddOn(common.addOn);
    bool hungUp = false;
    GainsFileState before;
    {
        std::unique_ptr<GainsInUse> inUse = Claim(folder, "eqhost panel");
        Terminal terminal(kKeyWaitMs); // before the image: without a terminal it is not loaded
        before = GainsFileNow(folder);
        AddOn addOn(image, folder);
        AddOn::Plugin plugin = addOn.NewPlugin();
        PanelUi ui(terminal, *plugin, OpenPanel(*plugin));
        ui.Run();
        hungUp = terminal.Gone();
    } // the panel has gone, then the plug-in and the image: the image saves the gains
    int status = CheckSaved(folder, before, kExitOk);
    PrintGains(folder);
    return Status(status, hungUp);
}

int RunPlay(const CommonArgs& common, const PlayArgs& args) {
    std::string folder = PrepareSettingsFolder(common.settingsDir);
    std::string error;
    std::unique_ptr<AlsaOutput> output = AlsaOutput::Open(args.device, 44100, 2, kLatencyUs, error);
    if (!output)
        throw HostError(error);
    std::string image = FindAddOn(common.addOn);
    bool hungUp = false;
    std::vector<Player::Outcome> outcomes;
    std::string failure;
    GainsFileState before;
    {
        std::unique_ptr<GainsInUse> inUse = Claim(folder, "eqhost player");
        Terminal terminal(kKeyWaitMs);
        before = GainsFileNow(folder);
        AddOn addOn(image, folder);
        AddOn::Plugin plugin = addOn.NewPlugin();
        Player player(*plugin, *output, args.files);
        PanelHooks hooks;
        hooks.status = [&] { return StatusLines(player); };
        hooks.help = {"space: pause", "n: next file"};
        hooks.key = [&](int key) {
            if (key == ' ')
                player.TogglePause();
            else if (key == 'n' || key == 'N')
                player.Skip();
            else
                return false;
            return true;
        };
        hooks.finished = [&] { return player.Finished(); };
        PanelUi ui(terminal, *plugin, OpenPanel(*plugin), hooks);
        player.Start();
        ui.Run();
        hungUp = terminal.Gone();
        player.Finish(); // the audio thread ends before the plug-in goes
        outcomes = player.Outcomes();
        failure = player.Failure();
    } // then the plug-in (closing a panel still open) and the image, which saves the gains
    int status = CheckSaved(folder, before, kExitOk);
    PrintGains(folder);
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
