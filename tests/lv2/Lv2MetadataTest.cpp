// What a host reads from the bundle through lilv: the ports with their ranges and
// defaults, and the presets, which are eqhost's.

#include "EqualizerBands.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A full URI is one of these prefixes with the term's name added; the trailing '#' must stay, or
// Lv2("InputPort") would name nothing that the bundle states.
constexpr char kLv2[] = "http://lv2plug.in/ns/lv2core#";
constexpr char kPresets[] = "http://lv2plug.in/ns/ext/presets#";

// Owns one lilv node for a scope. Copying is deleted because two owners would free the same node
// twice. A node belongs to the world it was made in, so the tests declare their Nodes after the
// Lv2World: locals are destroyed in reverse order, and the nodes go before the world.
class Node {
public:
    Node(LilvWorld* world, const std::string& uri) : node_(lilv_new_uri(world, uri.c_str())) {}
    ~Node() { lilv_node_free(node_); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Lends the pointer; the Node still frees it, so callers must not, nor keep it beyond the
    // Node's life.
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
    // Keyed by preset name, so a comparison with the table read from the bundle does not depend on
    // the order in which either side lists the presets.
    PresetTable table;
    // EQ_BUILD_DIR has to be a string literal, since it is joined to the rest of the command at
    // compile time. The program must have been built there before this test runs.
    FILE* pipe = popen(EQ_BUILD_DIR "/eqhost gains presets", "r");
    EXPECT_NE(pipe, nullptr);
    // The ASSERT macros return nothing and so cannot be used in a function with a result; the
    // early return keeps a null pipe from fgets and pclose.
    if (!pipe)
        return table;
    char line[512];
    bool heading = true;
    // fgets takes at most 511 characters at a time, so a preset's line must fit in that: the rest
    // of a longer one would be read as a preset of its own.
    while (std::fgets(line, sizeof line, pipe)) {
        if (heading) {
            heading = false;
            continue;
        }
        // Extraction skips runs of blanks, so padded columns read the same as single spaces. A
        // preset's name must be one word, or its second word would be read as the first gain.
        std::istringstream words(line);
        std::string name;
        words >> name;
        // The gains start at 0, and one that is missing from the line stays 0.
        std::vector<int> gains(kBandCount);
        for (int& g : gains)
            words >> g;
        table[name] = gains;
    }
    // The loop has read to the end of the output, so eqhost is not cut off while writing. The
    // status is nonzero when eqhost fails or the shell cannot find it, which tells a failed run
    // from a short list.
    EXPECT_EQ(pclose(pipe), 0);
    return table;
}

} // namespace

// Fixes the port layout by index, which hosts connect buffers by: 0 to 3 audio, 4 to 13 the ten
// gains, 14 the bypass switch, 15 the level. Moving a port breaks this test even if its symbol
// stays the same.
TEST(Lv2Metadata, PortsHaveTheirSymbolsNamesRangesAndDefaults) {
    Lv2World host;
    LilvWorld* world = host.world();
    const LilvPlugin* plugin = host.plugin();
    Node audio(world, Lv2("AudioPort")), control(world, Lv2("ControlPort"));
    Node input(world, Lv2("InputPort")), output(world, Lv2("OutputPort"));
    Node integer(world, Lv2("integer")), toggled(world, Lv2("toggled"));
    Node enabled(world, Lv2("enabled"));
    Node eqClass(world, Lv2("EQPlugin"));

    // lilv hands over names as new nodes that the caller frees, for the plug-in and for ports
    // alike. A port's symbol, read further down, belongs to the plug-in and must not be freed.
    LilvNode* name = lilv_plugin_get_name(plugin);
    EXPECT_STREQ(lilv_node_as_string(name), "Graphical Equalizer");
    lilv_node_free(name);
    Node type(world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNodes* types = lilv_plugin_get_value(plugin, type.get());
    EXPECT_TRUE(lilv_nodes_contains(types, eqClass.get()));
    lilv_nodes_free(types);
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), UINT32_MAX); // no latency to report
    // Stops the test on a mismatch, because what follows relies on the count: 4 + 10 + 2 = 16 is
    // the size of the range arrays, and lilv writes one float per port into each.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), 4u + kBandCount + 2u);

    std::vector<float> min(16), max(16), def(16);
    // A bound or default that the bundle leaves out comes back as NaN, which equals nothing, so
    // the comparisons below also fail for a missing value.
    lilv_plugin_get_port_ranges_float(plugin, min.data(), max.data(), def.data());
    const char* audioSymbols[] = {"in_l", "in_r", "out_l", "out_r"};
    for (uint32_t i = 0; i < 4; i++) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), audioSymbols[i]);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, audio.get()));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, i < 2 ? input.get() : output.get()));
    }
    for (uint32_t b = 0; b < kBandCount; b++) {
        // The gains follow the four audio ports in band order: band 0 is port 4 and band 9 is port
        // 13.
        const uint32_t i = 4 + b;
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        EXPECT_EQ(std::string(lilv_node_as_string(lilv_port_get_symbol(plugin, port))),
                  std::string("gain_") + kBandLabels[b]);
        LilvNode* portName = lilv_port_get_name(plugin, port);
        // The band with its unit, as a host labels the slider: "31 Hz", "1 kHz".
        std::string label = kBandLabels[b];
        // The symbol carries the band's label as it is, while the name splits off the k: "1k"
        // gives gain_1k but "1 kHz", and "31" gives gain_31 and "31 Hz".
        label = label.back() == 'k' ? label.substr(0, label.size() - 1) + " kHz" : label + " Hz";
        EXPECT_EQ(lilv_node_as_string(portName), label);
        lilv_node_free(portName);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, control.get()));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, input.get()));
        EXPECT_TRUE(lilv_port_has_property(plugin, port, integer.get()));
        EXPECT_EQ(min[i], kMinGain);
        EXPECT_EQ(max[i], kMaxGain);
        EXPECT_EQ(def[i], 0.0f);
    }
    // Looked up by designation rather than by symbol, since that is how a host that knows nothing
    // of this plug-in finds its bypass switch. Only input ports are considered.
    const LilvPort* bypass =
        lilv_plugin_get_port_by_designation(plugin, input.get(), enabled.get());
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(lilv_port_get_index(plugin, bypass), 14u);
    EXPECT_TRUE(lilv_port_has_property(plugin, bypass, toggled.get()));
    // On by default: a host that leaves the port at its default gets the equalized signal, not the
    // bypass.
    EXPECT_EQ(def[14], 1.0f);
    EXPECT_EQ(min[14], 0.0f);
    EXPECT_EQ(max[14], 1.0f);

    // The output level, last, so that the other ports keep their indices.
    const LilvPort* level = lilv_plugin_get_port_by_index(plugin, 15);
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, level)), "level");
    EXPECT_TRUE(lilv_port_is_a(plugin, level, control.get()));
    EXPECT_TRUE(lilv_port_is_a(plugin, level, input.get()));
    // 0 dB is a factor of 1, so the default level leaves the band sum as it is.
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

// Builds the same kind of table from the bundle as HostPresets reads from the program and compares
// them whole, so a preset missing on either side, a different name or one different gain fails.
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
        // Finding a preset gives little more than its URI; its label and port values are in a file
        // of its own that lilv reads only on this call. Without it the lookups below would find
        // nothing.
        lilv_world_load_resource(world, preset);
        LilvNode* name = lilv_world_get(world, preset, label.get(), nullptr);
        ASSERT_NE(name, nullptr);
        // 1000 lies far outside the gain range, so a band the preset does not set shows up as a
        // difference. Starting from 0 would let it pass for a gain of 0.
        std::vector<int> gains(kBandCount, 1000);
        // Each of these nodes stands for one port setting, a symbol with its value, not for a port
        // of the plug-in.
        LilvNodes* ports = lilv_world_find_nodes(world, preset, portProperty.get(), nullptr);
        LILV_FOREACH(nodes, p, ports) {
            const LilvNode* port = lilv_nodes_get(ports, p);
            LilvNode* sym = lilv_world_get(world, port, symbol.get(), nullptr);
            LilvNode* val = lilv_world_get(world, port, value.get(), nullptr);
            // Settings are matched by symbol, so their order in the preset does not matter, and
            // one for a port that is not a gain is passed over.
            for (int b = 0; b < kBandCount; b++)
                if (std::string("gain_") + kBandLabels[static_cast<std::size_t>(b)] ==
                    lilv_node_as_string(sym))
                    gains[static_cast<std::size_t>(b)] = static_cast<int>(lilv_node_as_float(val));
            lilv_node_free(sym);
            lilv_node_free(val);
        }
        lilv_nodes_free(ports);
        // The key is a copy of the text, so the node can be freed right after.
        found[lilv_node_as_string(name)] = gains;
        lilv_node_free(name);
    }
    lilv_nodes_free(presets);
    EXPECT_EQ(found, HostPresets());
}

namespace {

constexpr char kPortGroups[] = "http://lv2plug.in/ns/ext/port-groups#";
constexpr char kUnits[] = "http://lv2plug.in/ns/extensions/units#";
constexpr char kDoap[] = "http://usefulinc.com/ns/doap#";

std::string Pg(const char* name) {
    return std::string(kPortGroups) + name;
}

// The one value of a port's property, as a string; "" when it has none.
std::string PortValue(const LilvPlugin* plugin, const LilvPort* port, const Node& property) {
    LilvNode* value = lilv_port_get(plugin, port, property.get());
    std::string text = value ? lilv_node_as_string(value) : "";
    // Null is allowed here, so a port without the property needs no branch. The text was copied
    // before, as the node's string goes with the node.
    lilv_node_free(value);
    return text;
}

// The one value of a subject's property, as a string; "" when it has none.
std::string Value(LilvWorld* world, const LilvNode* subject, const Node& property) {
    // The null object is the unknown in the lookup: lilv returns what stands in that place for
    // this subject and property.
    LilvNode* value = lilv_world_get(world, subject, property.get(), nullptr);
    std::string text = value ? lilv_node_as_string(value) : "";
    lilv_node_free(value);
    return text;
}

} // namespace

// GStreamer wraps a plug-in only with one sink and one source pad: the stereo ports form
// a stereo group each way, the mono ones a mono group, the plug-in's main ones.
TEST(Lv2Metadata, AudioPortsFormTheMainGroupsWithTheirChannels) {
    // One plug-in with what its groups must be; a designation pairs an audio port's index with the
    // channel it carries.
    struct Case {
        const char* uri;
        const char* groupClass;
        std::vector<std::pair<uint32_t, const char*>> designations; // per audio port
    };
    const Case cases[] = {
        {kPluginUri, "StereoGroup", {{0, "left"}, {1, "right"}, {2, "left"}, {3, "right"}}},
        {kMonoPluginUri, "MonoGroup", {{0, "center"}, {1, "center"}}},
    };
    for (const Case& c : cases) {
        Lv2World host(c.uri);
        LilvWorld* world = host.world();
        const LilvPlugin* plugin = host.plugin();
        Node group(world, Pg("group")), designation(world, Lv2("designation"));
        Node mainInput(world, Pg("mainInput")), mainOutput(world, Pg("mainOutput"));
        Node input(world, Lv2("InputPort")), symbol(world, Lv2("symbol"));
        Node type(world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
        Node groupClass(world, Pg(c.groupClass));
        Node inputGroup(world, Pg("InputGroup")), outputGroup(world, Pg("OutputGroup"));

        LilvNodes* ins = lilv_plugin_get_value(plugin, mainInput.get());
        LilvNodes* outs = lilv_plugin_get_value(plugin, mainOutput.get());
        // With exactly one main group each way, taking the first node below is taking the only
        // one.
        ASSERT_EQ(lilv_nodes_size(ins), 1u) << c.uri;
        ASSERT_EQ(lilv_nodes_size(outs), 1u) << c.uri;
        const std::string in = lilv_node_as_string(lilv_nodes_get_first(ins));
        const std::string out = lilv_node_as_string(lilv_nodes_get_first(outs));
        EXPECT_NE(in, out);
        // The nodes here are borrowed from ins and outs, which therefore stay alive until the end
        // of the loop body. The expected class is held by pointer because a Node cannot be copied.
        for (const auto& [node, kind] : {std::pair{lilv_nodes_get_first(ins), &inputGroup},
                                         std::pair{lilv_nodes_get_first(outs), &outputGroup}}) {
            LilvNodes* types = lilv_world_find_nodes(world, node, type.get(), nullptr);
            EXPECT_TRUE(lilv_nodes_contains(types, groupClass.get())) << c.uri;
            EXPECT_TRUE(lilv_nodes_contains(types, kind->get())) << c.uri;
            lilv_nodes_free(types);
            EXPECT_NE(Value(world, node, symbol), "") << "a group has a symbol";
        }
        for (const auto& [index, channel] : c.designations) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
            const bool isInput = lilv_port_is_a(plugin, port, input.get());
            // The port must name the very group that the plug-in declares as its main one for that
            // direction: stereo ports 0 and 1 the input group, 2 and 3 the output group; in mono,
            // port 0 and port 1.
            EXPECT_EQ(PortValue(plugin, port, group), isInput ? in : out) << c.uri << index;
            EXPECT_EQ(PortValue(plugin, port, designation), Pg(channel)) << c.uri << index;
        }
        lilv_nodes_free(ins);
        lilv_nodes_free(outs);
    }
}

// What Ardour shows as the maker and jalv.gtk3 and Ardour as a gain's unit, on both.
TEST(Lv2Metadata, BothPlugInsCarryMaintainerLicenceVersionsAndGainUnits) {
    for (const char* uri : {kPluginUri, kMonoPluginUri}) {
        Lv2World host(uri);
        LilvWorld* world = host.world();
        const LilvPlugin* plugin = host.plugin();
        Node license(world, std::string(kDoap) + "license");
        Node minor(world, Lv2("minorVersion")), micro(world, Lv2("microVersion"));
        Node unit(world, std::string(kUnits) + "unit");

        LilvNode* author = lilv_plugin_get_author_name(plugin);
        ASSERT_NE(author, nullptr) << uri;
        EXPECT_STREQ(lilv_node_as_string(author), "Graphical Equalizer developers");
        lilv_node_free(author);
        LilvNodes* licenses = lilv_plugin_get_value(plugin, license.get());
        ASSERT_EQ(lilv_nodes_size(licenses), 1u) << uri;
        EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(licenses)),
                     "http://opensource.org/licenses/MIT");
        lilv_nodes_free(licenses);
        // The project's version, 0.minor.micro.
        for (const auto& [property, expected] : {std::pair{&minor, EQ_PROJECT_VERSION_MINOR},
                                                 std::pair{&micro, EQ_PROJECT_VERSION_MICRO}}) {
            LilvNodes* values = lilv_plugin_get_value(plugin, property->get());
            ASSERT_EQ(lilv_nodes_size(values), 1u) << uri;
            // The type is checked apart from the value, since a version written as a quoted string
            // is no integer to lilv, however it reads.
            EXPECT_TRUE(lilv_node_is_int(lilv_nodes_get_first(values)));
            EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(values)), expected) << uri;
            lilv_nodes_free(values);
        }
        for (const std::string& gain : GainSymbols()) {
            // The lookup wants a plain string node, not a URI, and needs it only during the call.
            // The port found belongs to the plug-in and is not freed.
            LilvNode* sym = lilv_new_string(world, gain.c_str());
            const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, sym);
            lilv_node_free(sym);
            ASSERT_NE(port, nullptr) << uri << " " << gain;
            // Percent, as the gains are hundredths of a factor: 40 means 0.4.
            EXPECT_EQ(PortValue(plugin, port, unit), std::string(kUnits) + "pc") << gain;
        }
    }
}

// The mono plug-in's controls are the stereo one's, symbol for symbol with the same
// names, ranges and properties, and the presets apply to it too.
TEST(Lv2Metadata, TheMonoPlugInHasTheStereoControlsAndPresets) {
    // Two worlds, one per plug-in. Nodes must not be mixed between them, which is why the audio
    // port and preset classes are made once for each, and why results are compared as strings or
    // numbers.
    Lv2World stereoHost, monoHost(kMonoPluginUri);
    const LilvPlugin* stereo = stereoHost.plugin();
    const LilvPlugin* mono = monoHost.plugin();
    LilvWorld* world = monoHost.world();
    Node control(world, Lv2("ControlPort")), audio(world, Lv2("AudioPort"));
    Node input(world, Lv2("InputPort")), output(world, Lv2("OutputPort"));
    Node audioStereo(stereoHost.world(), Lv2("AudioPort"));

    const uint32_t stereoPorts = lilv_plugin_get_num_ports(stereo);
    uint32_t stereoAudio = 0;
    for (uint32_t i = 0; i < stereoPorts; i++)
        stereoAudio +=
            lilv_port_is_a(stereo, lilv_plugin_get_port_by_index(stereo, i), audioStereo.get());
    ASSERT_EQ(stereoAudio, 4u);
    // The mono plug-in has two audio ports in place of four: 2 + 16 - 4 = 14. The loop over the
    // controls needs this to hold, or its indices would run past the stereo ports.
    ASSERT_EQ(lilv_plugin_get_num_ports(mono), 2 + stereoPorts - stereoAudio);
    EXPECT_TRUE(lilv_port_is_a(mono, lilv_plugin_get_port_by_index(mono, 0), input.get()));
    EXPECT_TRUE(lilv_port_is_a(mono, lilv_plugin_get_port_by_index(mono, 1), output.get()));
    for (uint32_t i = 0; i < 2; i++)
        EXPECT_TRUE(lilv_port_is_a(mono, lilv_plugin_get_port_by_index(mono, i), audio.get()));

    std::vector<float> sMin(stereoPorts), sMax(stereoPorts), sDef(stereoPorts);
    lilv_plugin_get_port_ranges_float(stereo, sMin.data(), sMax.data(), sDef.data());
    const uint32_t monoPorts = lilv_plugin_get_num_ports(mono);
    std::vector<float> mMin(monoPorts), mMax(monoPorts), mDef(monoPorts);
    lilv_plugin_get_port_ranges_float(mono, mMin.data(), mMax.data(), mDef.data());
    for (uint32_t m = 2; m < monoPorts; m++) {
        // Skips each plug-in's own audio ports: mono port 2 is compared with stereo port 4, the
        // first gain, and mono port 13 with stereo port 15, the level.
        const uint32_t s = m - 2 + stereoAudio;
        const LilvPort* mp = lilv_plugin_get_port_by_index(mono, m);
        const LilvPort* sp = lilv_plugin_get_port_by_index(stereo, s);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(mono, mp));
        EXPECT_EQ(symbol, lilv_node_as_string(lilv_port_get_symbol(stereo, sp)));
        EXPECT_TRUE(lilv_port_is_a(mono, mp, control.get())) << symbol;
        LilvNode* mName = lilv_port_get_name(mono, mp);
        LilvNode* sName = lilv_port_get_name(stereo, sp);
        EXPECT_STREQ(lilv_node_as_string(mName), lilv_node_as_string(sName)) << symbol;
        lilv_node_free(mName);
        lilv_node_free(sName);
        EXPECT_EQ(mMin[m], sMin[s]) << symbol;
        EXPECT_EQ(mMax[m], sMax[s]) << symbol;
        EXPECT_EQ(mDef[m], sDef[s]) << symbol;
        // Sorted, because lilv gives the properties in no promised order and only the set of them
        // matters.
        auto propertyList = [](const LilvPlugin* p, const LilvPort* port) {
            std::vector<std::string> list;
            LilvNodes* props = lilv_port_get_properties(p, port);
            LILV_FOREACH(nodes, i, props)
            list.push_back(lilv_node_as_string(lilv_nodes_get(props, i)));
            lilv_nodes_free(props);
            std::sort(list.begin(), list.end());
            return list;
        };
        EXPECT_EQ(propertyList(mono, mp), propertyList(stereo, sp)) << symbol;
    }

    Node presetClass(world, std::string(kPresets) + "Preset");
    Node stereoPreset(stereoHost.world(), std::string(kPresets) + "Preset");
    // Returns the URIs of the presets that apply to a plug-in, copied out before the nodes are
    // freed and sorted so that two lists can be compared.
    auto presetUris = [](const LilvPlugin* p, const Node& cls) {
        std::vector<std::string> uris;
        LilvNodes* presets = lilv_plugin_get_related(p, cls.get());
        LILV_FOREACH(nodes, i, presets)
        uris.push_back(lilv_node_as_uri(lilv_nodes_get(presets, i)));
        lilv_nodes_free(presets);
        std::sort(uris.begin(), uris.end());
        return uris;
    };
    const std::vector<std::string> monoPresets = presetUris(mono, presetClass);
    // Equal lists alone would also pass if both were empty; the count from eqhost rules that out.
    EXPECT_EQ(monoPresets.size(), HostPresets().size());
    // The same URIs, not just like contents: each preset is one resource that applies to both
    // plug-ins.
    EXPECT_EQ(monoPresets, presetUris(stereo, stereoPreset));
}
