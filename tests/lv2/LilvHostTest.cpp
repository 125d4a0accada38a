// The lilv host itself (lv2/host/): the world finds the bundle's plug-ins and nothing
// else, the features map URIs as LV2 requires and state the run lengths and rate, and
// an instance holds its controls at the ports' defaults until set by symbol.

#include "Lv2Features.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <string>
#include <vector>

TEST(LilvHost, FindsTheBundlesPlugInsAndNoOther) {
    LilvHost host;
    EXPECT_EQ(host.Find(kPluginUri), nullptr); // nothing loaded yet
    host.LoadBundle(EQ_LV2_BUNDLE_DIR);
    const LilvPlugin* stereo = host.Find(kPluginUri);
    ASSERT_NE(stereo, nullptr);
    EXPECT_NE(host.Find(kMonoPluginUri), nullptr);
    // Both real URIs begin with the stereo one, so this near miss checks that the whole URI is
    // compared and not just its beginning.
    EXPECT_EQ(host.Find(std::string(kPluginUri) + "-none"), nullptr);
    // Port 0 is the stereo plug-in's left audio input, so it must belong to two of the host's port
    // classes and not to the third.
    const LilvPort* first = lilv_plugin_get_port_by_index(stereo, 0);
    EXPECT_TRUE(lilv_port_is_a(stereo, first, host.audioPort));
    EXPECT_TRUE(lilv_port_is_a(stereo, first, host.inputPort));
    EXPECT_FALSE(lilv_port_is_a(stereo, first, host.controlPort));
}

TEST(Lv2Features, MapsEachUriToOneUridThatUnmapsBack) {
    Lv2Features features(96000, 512);
    const LV2_Feature* const* list = features.List();
    const LV2_URID_Map* map = nullptr;
    const LV2_URID_Unmap* unmap = nullptr;
    const LV2_Options_Option* options = nullptr;
    std::vector<std::string> uris;
    // The list ends with a null pointer, as LV2 requires. The loop notes each URI for the order
    // check below and picks out the data of the three features that are used.
    for (; *list; list++) {
        uris.emplace_back((*list)->URI);
        if (uris.back() == LV2_URID__map)
            map = static_cast<const LV2_URID_Map*>((*list)->data);
        if (uris.back() == LV2_URID__unmap)
            unmap = static_cast<const LV2_URID_Unmap*>((*list)->data);
        if (uris.back() == LV2_OPTIONS__options)
            options = static_cast<const LV2_Options_Option*>((*list)->data);
    }
    EXPECT_EQ(uris, (std::vector<std::string>{LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options,
                                              LV2_BUF_SIZE__boundedBlockLength}));
    ASSERT_TRUE(map && unmap && options);

    const LV2_URID a = map->map(map->handle, "urn:test:a");
    const LV2_URID b = map->map(map->handle, "urn:test:b");
    // 0 is no valid URID in LV2, so a mapped URI must not get it.
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(map->map(map->handle, "urn:test:a"), a);
    // Map and the map feature must share one table, or ids taken through one would mean nothing to
    // the other.
    EXPECT_EQ(features.Map("urn:test:b"), b);
    EXPECT_STREQ(unmap->unmap(unmap->handle, a), "urn:test:a");
    EXPECT_EQ(unmap->unmap(unmap->handle, 0), nullptr);
    EXPECT_EQ(unmap->unmap(unmap->handle, 100000), nullptr);

    // The options: block lengths 1..512, nominally 512, at 96000 Hz; a zeroed end.
    auto option = [&](const char* key) -> const LV2_Options_Option* {
        // The array ends at key 0, which no mapped URI has. Map gives an unknown key an id of its
        // own, so a missing option yields null and not a wrong match.
        for (const LV2_Options_Option* o = options; o->key != 0; o++)
            if (o->key == features.Map(key))
                return o;
        return nullptr;
    };
    // Options carry untyped pointers, so the type ids checked below matter as much as the values:
    // they say how the pointer is to be read.
    auto intOf = [](const LV2_Options_Option* o) { return *static_cast<const int*>(o->value); };
    ASSERT_NE(option(LV2_BUF_SIZE__minBlockLength), nullptr);
    ASSERT_NE(option(LV2_BUF_SIZE__maxBlockLength), nullptr);
    ASSERT_NE(option(LV2_BUF_SIZE__nominalBlockLength), nullptr);
    ASSERT_NE(option(LV2_PARAMETERS__sampleRate), nullptr);
    EXPECT_EQ(intOf(option(LV2_BUF_SIZE__minBlockLength)), 1);
    EXPECT_EQ(intOf(option(LV2_BUF_SIZE__maxBlockLength)), 512);
    EXPECT_EQ(intOf(option(LV2_BUF_SIZE__nominalBlockLength)), 512);
    EXPECT_EQ(option(LV2_BUF_SIZE__maxBlockLength)->type, features.Map(LV2_ATOM__Int));
    EXPECT_EQ(*static_cast<const float*>(option(LV2_PARAMETERS__sampleRate)->value), 96000.0f);
    EXPECT_EQ(option(LV2_PARAMETERS__sampleRate)->type, features.Map(LV2_ATOM__Float));
}

TEST(PluginInstance, HoldsTheDefaultsUntilSetBySymbolAndRunsWithTheFeatures) {
    Lv2World world;
    // Declared before the instance so that the features outlive it: locals are destroyed in
    // reverse order, and a plug-in may keep pointers into its features.
    Lv2Features features(48000, 256);
    PluginInstance eq(world.plugin(), features.Rate(), features.List());
    ASSERT_TRUE(eq.ok());
    ASSERT_GE(eq.Ports(), 4u);
    EXPECT_EQ(eq.Symbol(0), "in_l");
    // The port count stands for not found, being one past the last index.
    uint32_t enabled = eq.Ports();
    for (uint32_t p = 0; p < eq.Ports(); p++)
        if (eq.Symbol(p) == "enabled")
            enabled = p;
    ASSERT_LT(enabled, eq.Ports());
    EXPECT_EQ(eq.Control(enabled), 1.0f); // the port's default
    EXPECT_EQ(eq.Control(0), 0.0f);       // an audio port states none
    EXPECT_TRUE(eq.Set("enabled", 0.0f));
    EXPECT_EQ(eq.Control(enabled), 0.0f);
    EXPECT_FALSE(eq.Set("no_such_port", 1.0f));

    // Every control connected; the same noise after a restart comes out the same, and
    // equalized: the controls reached the plug-in.
    for (uint32_t p = 4; p < eq.Ports(); p++)
        eq.ConnectControl(p);
    // Set after connecting: the plug-in reads the new values through the connected storage when it
    // runs.
    eq.Set("gain_1k", 99);
    eq.Set("enabled", 1);
    const Stereo in = StereoNoise(256, 0.25f, 5);
    Stereo first(256), second(256);
    for (Stereo* out : {&first, &second}) {
        // Activating again clears what the previous pass left in the filters; without it the
        // second output would start from another state and could differ.
        eq.Activate();
        eq.Connect(0, const_cast<float*>(in.left.data()));
        eq.Connect(1, const_cast<float*>(in.right.data()));
        eq.Connect(2, out->left.data());
        eq.Connect(3, out->right.data());
        eq.Run(256);
    }
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
    EXPECT_NE(first.left, in.left);
}
