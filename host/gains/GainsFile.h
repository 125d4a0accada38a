// The host's side of the add-on's settings: the settings folder it hands the image,
// and the 10-byte file "DSPPlugin_Equalizer.preferences" in it (one signed byte per
// band, band 0 first). The host edits the file only while no image is loaded, since
// the image writes its own copy of the gains back when it is unloaded.
#ifndef EQHOST_GAINS_FILE_H
#define EQHOST_GAINS_FILE_H

#include "EqualizerBands.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Gains = std::array<int8_t, kBandCount>;

// The folder to use: dir when given, else $XDG_CONFIG_HOME/eqhost (when that is an
// absolute path), else ~/.config/eqhost; made absolute and created when missing. Throws HostError,
// also for a path too long for the add-on's 256-byte path buffer.
std::string PrepareSettingsFolder(const std::string& dir);
// The same folder, made absolute but neither checked nor created.
std::string SettingsFolderPath(const std::string& dir);
// The settings folder for a command that only reads it: one the user named must exist;
// the default one may not exist yet, which is said on standard error unless quiet (all
// gains are then 0). Neither is created.
std::string ReadableSettingsFolder(const std::string& dir, bool quiet);
// The same folder, its length checked (HostError) but not created.
std::string CheckedSettingsFolder(const std::string& dir);

std::string GainsFilePath(const std::string& folder);
// Empty when the add-on can save its gains in folder at unload; else a note for the
// panel, to show when it opens, that changes made on it will not be kept.
std::string UnsavableNote(const std::string& folder);
// The gains in the file: a missing file gives all 0, a short one 0 for the bands past
// its end; exists tells whether the file was there. A file that is there but cannot
// be read, or is not a regular file, or a link that may not be followed (GainsTarget.h),
// throws HostError naming it: its gains are not known, so nothing may be written on the
// belief that they are 0.
Gains ReadGains(const std::string& folder, bool* exists = nullptr);
// Replaces the file atomically; throws HostError (also for a link that may not be
// followed, or one that leads to a FIFO, a device or a folder), and Interrupted
// (writing nothing) once SIGINT or SIGTERM has arrived.
void WriteGains(const std::string& folder, const Gains& gains);

// Applies "BAND=VALUE" (e.g. "1k=40", "31=-10", "1000=5"; BAND as BandByName takes
// it); throws UsageError for a name that names no band or a value outside -99..99.
void ApplyAssignment(Gains& gains, std::string_view assignment);

// Two aligned rows: the labels, then the gains.
std::string FormatGains(const Gains& gains);

struct Preset {
    const char* name;
    const char* description;
    Gains gains;
};
const std::vector<Preset>& Presets();
// Null when there is no preset of that name.
const Preset* FindPreset(std::string_view name);

#endif
