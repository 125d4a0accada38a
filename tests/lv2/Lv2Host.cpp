/*
 * Loads the build's bundle and drives one instance of its plug-in for the tests. Lv2World finds
 * the plug-in or throws, Lv2Instance connects and activates it, and Process cuts a range into
 * blocks that each go through Run. An unknown port symbol throws too, so a misspelt one cannot
 * pass unnoticed.
 */
#include "Lv2Host.h"

#include "EqualizerBands.h"

#include <algorithm>
#include <random>
#include <stdexcept>

Lv2World::Lv2World(const char* uri) {
    host_.LoadBundle(EQ_LV2_BUNDLE_DIR);
    plugin_ = host_.Find(uri);
    if (!plugin_)
        throw std::runtime_error("the bundle in " EQ_LV2_BUNDLE_DIR " has no plug-in");
}

Lv2Instance::Lv2Instance(const Lv2World& world, double rate) : instance_(world.plugin(), rate) {
    if (!instance_.ok())
        return;
    // Every port gets a control value here, audio ports included; Run replaces the connections of
    // ports 0 to 3.
    for (uint32_t i = 0; i < instance_.Ports(); i++)
        instance_.ConnectControl(i);
    instance_.Activate();
}

void Lv2Instance::Set(const std::string& symbol, float value) {
    if (!instance_.Set(symbol, value))
        throw std::invalid_argument("no port " + symbol);
}

void Lv2Instance::Activate() {
    instance_.Activate();
}

void Lv2Instance::Run(const float* inL, const float* inR, float* outL, float* outR,
                      uint32_t frames) {
    instance_.Connect(0, const_cast<float*>(inL));
    instance_.Connect(1, const_cast<float*>(inR));
    instance_.Connect(2, outL);
    instance_.Connect(3, outR);
    instance_.Run(frames);
}

void Lv2Instance::Process(const Stereo& in, Stereo& out, std::size_t offset, std::size_t frames,
                          uint32_t block) {
    for (std::size_t f = offset; f < offset + frames; f += block) {
        // The last run takes what is left: 9000 frames in blocks of 4096 run as 4096, 4096 and
        // 808.
        const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(block, offset + frames - f));
        Run(&in.left[f], &in.right[f], &out.left[f], &out.right[f], n);
    }
}

std::vector<std::string> GainSymbols() {
    std::vector<std::string> symbols;
    for (const char* label : kBandLabels)
        symbols.push_back(std::string("gain_") + label);
    return symbols;
}
