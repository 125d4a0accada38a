// The plug-in's port indices, as graphical-equalizer.ttl numbers them.
#ifndef LV2_PORTS_H
#define LV2_PORTS_H

#include "EqualizerBands.h"

#include <cstdint>

enum Port : uint32_t {
    kInLeft = 0,
    kInRight = 1,
    kOutLeft = 2,
    kOutRight = 3,
    kFirstGain = 4, // gain_31 ... gain_16k, band order
    kEnabled = kFirstGain + kBandCount,
    kLevel, // the output level in dB, after the band sum
    kPortCount,
};

#endif
