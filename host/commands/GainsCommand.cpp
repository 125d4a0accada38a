// eqhost gains: shows and edits the settings file, one change at a time, and only
// while no panel or player has the image loaded with the same folder.

#include "Commands.h"
#include "GainsFile.h"
#include "GainsLock.h"
#include "HostError.h"
#include "Printable.h"
#include "Signals.h"

#include <cstdio>

namespace {

void Show(const std::string& folder, const Gains& gains, const char* note) {
    std::printf("%s%s\n%s", Printable(GainsFilePath(folder)).c_str(), note,
                FormatGains(gains).c_str());
}

} // namespace

int RunGainsShow(const CommonArgs& common) {
    // Looking makes nothing: a folder that does not exist yet holds no file.
    std::string folder = CheckedSettingsFolder(common.settingsDir);
    NoteIfInUse(folder);
    bool exists = false;
    Gains gains = ReadGains(folder, &exists);
    ThrowIfInterrupted();
    Show(folder, gains, exists ? "" : " (no file yet: all gains 0)");
    return kExitOk;
}

int RunGainsSet(const CommonArgs& common, const std::vector<std::string>& assignments) {
    std::string folder = PrepareSettingsFolder(common.settingsDir);
    GainsLock lock(folder); // another gains set reads only after this one has written
    RefuseIfInUse(folder, "this change");
    Gains gains = ReadGains(folder);
    for (const std::string& assignment : assignments)
        ApplyAssignment(gains, assignment);
    WriteGains(folder, gains);
    Show(folder, gains, "");
    return kExitOk;
}

int RunGainsReset(const CommonArgs& common) {
    std::string folder = PrepareSettingsFolder(common.settingsDir);
    GainsLock lock(folder);
    RefuseIfInUse(folder, "this reset");
    Gains gains{};
    WriteGains(folder, gains);
    Show(folder, gains, "");
    return kExitOk;
}

int RunGainsPreset(const CommonArgs& common, const std::string& name) {
    const Preset* preset = FindPreset(name);
    if (!preset) {
        std::string names;
        for (const Preset& p : Presets())
            names += std::string(names.empty() ? "" : " ") + p.name;
        throw UsageError("no preset named \"" + name + "\" (presets: " + names + ")");
    }
    std::string folder = PrepareSettingsFolder(common.settingsDir);
    GainsLock lock(folder);
    RefuseIfInUse(folder, "this preset");
    WriteGains(folder, preset->gains);
    Show(folder, preset->gains, (std::string(" (preset ") + preset->name + ")").c_str());
    return kExitOk;
}

int RunGainsPresets() {
    std::printf("%-10s", "");
    for (const char* label : kBandLabels)
        std::printf("%5s", label);
    std::printf("\n");
    for (const Preset& preset : Presets()) {
        std::printf("%-10s", preset.name);
        for (int8_t gain : preset.gains)
            std::printf("%5d", gain);
        std::printf("   %s\n", preset.description);
    }
    return kExitOk;
}
