// What a host reads from the bundle through lilv: the ports with their ranges and
// defaults, and the presets, which are eqhost's.

#include "EqualizerBands.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kLv2[] = "http://lv2plug.in/ns/lv2core#";
constexpr char kPresets[] = "http://lv2plug.in/ns/ext/presets#";

class Node {
public:
    Node(LilvWorld* world, const std::string& uri) : node_(lilv_new_uri(world, uri.c_str())) {}
    ~Node() { lilv_node_free(node_); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    const LilvNode* get() const { return node_; }

private:
    LilvNode* node_;
};

std::string Lv2(const char* name) {
    return std::string(kLv2) + name;
}

using PresetTable = std::map<std::string, std::vector<int>>;

// `eqhost gains presets`: a heading line, then a name and ten gains a line.
PresetTable HostPresets() {
    PresetTable table;
    FILE* pipe = popen(EQ_BUILD_DIR "/eqhost gains presets", "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe)
        return table;
    char line[512];
    bool heading = true;
    while (std::fgets(line, sizeof line, pipe)) {
        if (heading) {
            heading = false;
            continue;
        }
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::vector<int> gains(kBandCount);
        for (int& g : gains)
            words >> g;
        table[name] = gains;
    }
    EXPECT_EQ(pclose(pipe), 0);
    return table;
}

} // namespace

TEST(Lv2Metadata, PortsHaveTheirSymbolsNamesRangesAndDefaults) {
    Lv2World host;
    LilvWorld* world = host.world();
    const LilvPlugin* plugin = host.plugin();
    Node audio(world, Lv2("AudioPort")), control(world, Lv2("ControlPort"));
    Node input(world, Lv2("InputPort")), output(world, Lv2("OutputPort"));
    Node integer(world, Lv2("integer")), toggled(world, Lv2("toggled"));
    Node enabled(world, Lv2("enabled"));
    Node eqClass(world, Lv2("EQPlugin"));

    LilvNode* name = lilv_plugin_get_name(plugin);
    EXPECT_STREQ(lilv_node_as_string(name), "Graphical Equalizer");
    lilv_node_free(name);
    Node type(world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNodes* types = lilv_plugin_get_value(plugin, type.get());
    EXPECT_TRUE(lilv_nodes_contains(types, eqClass.get()));
    lilv_nodes_free(types);
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), UINT32_MAX); // no latency to report
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), 4u + kBandCount + 2u);

    std::vector<float> min(16), max(16), def(16);
    lilv_plugin_get_port_ranges_float(plugin, min.data(), max.data(), def.data());
    const char* audioSymbols[] = {"in_l", "in_r", "out_l", "out_r"};
    for (uint32_t i = 0; i < 4; i++) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), audioSymbols[i]);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, audio.get()));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, i < 2 ? input.get() : output.get()));
    }
    for (uint32_t b = 0; b < kBandCount; b++) {
        const uint32_t i = 4 + b;
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        EXPECT_EQ(std::string(lilv_node_as_string(lilv_port_get_symbol(plugin, port))),
                  std::string("gain_") + kBandLabels[b]);
        LilvNode* portName = lilv_port_get_name(plugin, port);
        EXPECT_STREQ(lilv_node_as_string(portName), kBandLabels[b]);
        lilv_node_free(portName);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, control.get()));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, input.get()));
        EXPECT_TRUE(lilv_port_has_property(plugin, port, integer.get()));
        EXPECT_EQ(min[i], kMinGain);
        EXPECT_EQ(max[i], kMaxGain);
        EXPECT_EQ(def[i], 0.0f);
    }
    const LilvPort* bypass =
        lilv_plugin_get_port_by_designation(plugin, input.get(), enabled.get());
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(lilv_port_get_index(plugin, bypass), 14u);
    EXPECT_TRUE(lilv_port_has_property(plugin, bypass, toggled.get()));
    EXPECT_EQ(def[14], 1.0f);
    EXPECT_EQ(min[14], 0.0f);
    EXPECT_EQ(max[14], 1.0f);

    // The output level, last, so that the other ports keep their indices.
    const LilvPort* level = lilv_plugin_get_port_by_index(plugin, 15);
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, level)), "level");
    EXPECT_TRUE(lilv_port_is_a(plugin, level, control.get()));
    EXPECT_TRUE(lilv_port_is_a(plugin, level, input.get()));
    EXPECT_EQ(def[15], 0.0f);
    EXPECT_EQ(min[15], -24.0f);
    EXPECT_EQ(max[15], 12.0f);
    Node unit(world, "http://lv2plug.in/ns/extensions/units#unit");
    LilvNodes* units = lilv_port_get_value(plugin, level, unit.get());
    ASSERT_NE(units, nullptr);
    EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(units)),
                 "http://lv2plug.in/ns/extensions/units#db");
    lilv_nodes_free(units);
}

TEST(Lv2Metadata, PresetsAreEqhostsPresets) {
    Lv2World host;
    LilvWorld* world = host.world();
    Node presetClass(world, std::string(kPresets) + "Preset");
    Node value(world, std::string(kPresets) + "value");
    Node portProperty(world, Lv2("port")), symbol(world, Lv2("symbol"));
    Node label(world, "http://www.w3.org/2000/01/rdf-schema#label");

    PresetTable found;
    LilvNodes* presets = lilv_plugin_get_related(host.plugin(), presetClass.get());
    LILV_FOREACH(nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world, preset);
        LilvNode* name = lilv_world_get(world, preset, label.get(), nullptr);
        ASSERT_NE(name, nullptr);
        std::vector<int> gains(kBandCount, 1000);
        LilvNodes* ports = lilv_world_find_nodes(world, preset, portProperty.get(), nullptr);
        LILV_FOREACH(nodes, p, ports) {
            const LilvNode* port = lilv_nodes_get(ports, p);
            LilvNode* sym = lilv_world_get(world, port, symbol.get(), nullptr);
            LilvNode* val = lilv_world_get(world, port, value.get(), nullptr);
            for (int b = 0; b < kBandCount; b++)
                if (std::string("gain_") + kBandLabels[static_cast<std::size_t>(b)] ==
                    lilv_node_as_string(sym))
                    gains[static_cast<std::size_t>(b)] = static_cast<int>(lilv_node_as_float(val));
            lilv_node_free(sym);
            lilv_node_free(val);
        }
        lilv_nodes_free(ports);
        found[lilv_node_as_string(name)] = gains;
        lilv_node_free(name);
    }
    lilv_nodes_free(presets);
    EXPECT_EQ(found, HostPresets());
}
