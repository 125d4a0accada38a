// What the benchmark host gives every plug-in: the lilv world with the bundles it found,
// the features a plug-in may require (URID map and unmap, options with the block
// lengths and the sample rate, bounded block length) and the port classes it asks for.
#pragma once

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>
#include <vector>

class Lv2Host {
public:
    // Loads the bundles on LV2_PATH (lilv's default path when it is unset) and, when
    // LV2_PATH is unset, the equalizer's bundle in the build folder beside this program.
    Lv2Host(double rate, int maxBlock);
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    // The plug-in with this URI, or null.
    const LilvPlugin* Find(const std::string& uri) const;

    LilvWorld* World() const { return world_; }
    const LV2_Feature* const* Features() const { return features_.data(); }
    double Rate() const { return rate_; }
    int MaxBlock() const { return maxBlock_; }
    LV2_URID Map(const char* uri);

    LilvNode* audioPort = nullptr;
    LilvNode* controlPort = nullptr;
    LilvNode* cvPort = nullptr;
    LilvNode* atomPort = nullptr;
    LilvNode* inputPort = nullptr;
    LilvNode* optionalPort = nullptr;

private:
    static LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri);
    static const char* UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid);

    double rate_;
    int maxBlock_;
    int minBlock_ = 1;
    float rateFloat_;
    LilvWorld* world_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_{this, MapUri};
    LV2_URID_Unmap unmap_{this, UnmapUri};
    std::vector<LV2_Options_Option> options_;
    LV2_Feature mapFeature_{LV2_URID__map, &map_};
    LV2_Feature unmapFeature_{LV2_URID__unmap, &unmap_};
    LV2_Feature optionsFeature_{LV2_OPTIONS__options, nullptr};
    LV2_Feature boundedFeature_{nullptr, nullptr};
    std::vector<const LV2_Feature*> features_;
};
