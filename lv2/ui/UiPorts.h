// The plug-in's ports as its UI reads and writes them, from the plug-in's own list.
#ifndef LV2_UI_UI_PORTS_H
#define LV2_UI_UI_PORTS_H

#include "Ports.h"

#include <cstdint>

// The output level in dB, the stereo plug-in's port after the switch. The UI takes it
// for present only once the host names its index (ui:portMap) or sends its value, so
// that a bundle of an older plug-in without it gets a disabled slider and no writes.
constexpr uint32_t kLevelPort = kLevel;
inline constexpr char kLevelSymbol[] = "level";

constexpr float kLevelMinDb = -24.0f;
constexpr float kLevelMaxDb = 12.0f;

#endif
