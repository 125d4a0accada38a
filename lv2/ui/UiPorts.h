// The plug-in's ports as its UI reads and writes them: the band gains and the switch
// from the plug-in's own list, and the output level, which follows that list.
#ifndef LV2_UI_UI_PORTS_H
#define LV2_UI_UI_PORTS_H

#include "Ports.h"

#include <cstdint>

// The output level in dB, the stereo plug-in's port after the switch. The UI takes it
// for present only once the host names its index (ui:portMap) or sends its value;
// until then the level slider is shown disabled and nothing is written to it.
constexpr uint32_t kLevelPort = 15;
inline constexpr char kLevelSymbol[] = "level";
static_assert(kLevelPort > kEnabled, "the level follows the plug-in's first ports");

constexpr float kLevelMinDb = -24.0f;
constexpr float kLevelMaxDb = 12.0f;

#endif
