#include "Lv2Host.h"

#include "EqualizerBands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <stdexcept>

Lv2World::Lv2World(const char* uri) : world_(lilv_world_new()) {
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, EQ_LV2_BUNDLE_DIR "/");
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
    LilvNode* node = lilv_new_uri(world_, uri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    if (!plugin_)
        throw std::runtime_error("the bundle in " EQ_LV2_BUNDLE_DIR " has no plug-in");
}

Lv2World::~Lv2World() {
    lilv_world_free(world_);
}

Lv2Instance::Lv2Instance(const Lv2World& world, double rate)
    : plugin_(world.plugin()), instance_(lilv_plugin_instantiate(plugin_, rate, nullptr)) {
    const uint32_t ports = lilv_plugin_get_num_ports(plugin_);
    controls_.assign(ports, 0.0f);
    std::vector<float> defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
    for (uint32_t i = 0; i < ports; i++) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
        symbols_.push_back(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)));
        if (!std::isnan(defaults[i]))
            controls_[i] = defaults[i];
    }
    if (!instance_)
        return;
    for (uint32_t i = 0; i < ports; i++)
        lilv_instance_connect_port(instance_, i, &controls_[i]);
    lilv_instance_activate(instance_);
}

Lv2Instance::~Lv2Instance() {
    if (instance_) {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
}

void Lv2Instance::Set(const std::string& symbol, float value) {
    for (std::size_t i = 0; i < symbols_.size(); i++)
        if (symbols_[i] == symbol) {
            controls_[i] = value;
            return;
        }
    throw std::invalid_argument("no port " + symbol);
}

void Lv2Instance::Activate() {
    lilv_instance_deactivate(instance_);
    lilv_instance_activate(instance_);
}

void Lv2Instance::Run(const float* inL, const float* inR, float* outL, float* outR,
                      uint32_t frames) {
    lilv_instance_connect_port(instance_, 0, const_cast<float*>(inL));
    lilv_instance_connect_port(instance_, 1, const_cast<float*>(inR));
    lilv_instance_connect_port(instance_, 2, outL);
    lilv_instance_connect_port(instance_, 3, outR);
    lilv_instance_run(instance_, frames);
}

void Lv2Instance::Process(const Stereo& in, Stereo& out, std::size_t offset, std::size_t frames,
                          uint32_t block) {
    for (std::size_t f = offset; f < offset + frames; f += block) {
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

Stereo Noise(std::size_t frames, float level, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-level, level);
    Stereo s(frames);
    for (std::size_t f = 0; f < frames; f++) {
        s.left[f] = value(rng);
        s.right[f] = value(rng);
    }
    return s;
}
