// The features a host gives a plug-in that may require them: URID map and unmap,
// options with the block lengths and the sample rate, and bounded block length.
#ifndef LV2_HOST_LV2_FEATURES_H
#define LV2_HOST_LV2_FEATURES_H

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <string>
#include <vector>

class Lv2Features {
public:
    // Runs of 1 to maxBlock frames at the rate.
    Lv2Features(double rate, int maxBlock);
    Lv2Features(const Lv2Features&) = delete;
    Lv2Features& operator=(const Lv2Features&) = delete;

    // The null-terminated list to instantiate with.
    const LV2_Feature* const* List() const { return features_.data(); }
    double Rate() const { return rate_; }
    int MaxBlock() const { return maxBlock_; }
    // The URID of a URI, the same for the same URI, from 1 up.
    LV2_URID Map(const char* uri);

private:
    static LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri);
    static const char* UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid);

    double rate_;
    int maxBlock_;
    int minBlock_ = 1;
    float rateFloat_;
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

#endif
