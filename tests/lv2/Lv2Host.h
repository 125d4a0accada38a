// The plug-in's tests' view of the lilv host (lv2/host/): the bundle in the build
// folder loaded into a world of its own, and stereo instances driven one run() at a
// time.
#ifndef TEST_LV2_HOST_H
#define TEST_LV2_HOST_H

#include "LilvHost.h"
#include "Noise.h"
#include "PluginInstance.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr char kPluginUri[] = "https://example.org/lv2/graphical-equalizer";
constexpr char kMonoPluginUri[] = "https://example.org/lv2/graphical-equalizer-mono";

class Lv2World {
public:
    // The bundle's plug-in of that URI: the stereo one unless named.
    explicit Lv2World(const char* uri = kPluginUri);
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvWorld* world() const { return host_.World(); }
    const LilvPlugin* plugin() const { return plugin_; }

private:
    LilvHost host_;
    const LilvPlugin* plugin_ = nullptr;
};

class Lv2Instance {
public:
    // Instantiated at the rate and activated; ok() is false when the plug-in refused.
    Lv2Instance(const Lv2World& world, double rate);
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool ok() const { return instance_.ok(); }
    // Sets a control port by its symbol; the value reaches the plug-in at the next run.
    void Set(const std::string& symbol, float value);
    void Activate();
    // One run() of frames over the given channels (an output may be its input).
    void Run(const float* inL, const float* inR, float* outL, float* outR, uint32_t frames);
    // Frames offset .. offset + frames of in into out, in runs of block frames.
    void Process(const Stereo& in, Stereo& out, std::size_t offset, std::size_t frames,
                 uint32_t block);

private:
    PluginInstance instance_;
};

// The ten gain symbols in band order: gain_31 ... gain_16k.
std::vector<std::string> GainSymbols();

#endif
