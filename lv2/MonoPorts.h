// The mono plug-in's port indices, as graphical-equalizer-mono.ttl numbers them: one
// audio port each way, then the stereo plug-in's controls in the stereo order.
#ifndef LV2_MONO_PORTS_H
#define LV2_MONO_PORTS_H

#include "Ports.h"

#include <cstdint>

enum MonoPort : uint32_t {
    kMonoIn = 0,
    kMonoOut = 1,
    kMonoFirstControl = 2, // the stereo plug-in's kFirstGain onwards
};

// The stereo port a mono control port stands for.
constexpr uint32_t StereoControlPort(uint32_t monoPort) {
    return monoPort - kMonoFirstControl + kFirstGain;
}

#endif
