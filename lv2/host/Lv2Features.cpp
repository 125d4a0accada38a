/*
 * Builds the null-terminated feature list a plug-in is instantiated with and keeps the URI table
 * behind its map and unmap features. The constructor maps its option keys through that same table.
 * The list holds pointers into this object, so the object must outlive the plug-in's use of them.
 */
#include "Lv2Features.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

Lv2Features::Lv2Features(double rate, int maxBlock)
    : rate_(rate), maxBlock_(maxBlock), rateFloat_(static_cast<float>(rate)) {
    const LV2_URID intType = Map(LV2_ATOM__Int);
    const LV2_URID floatType = Map(LV2_ATOM__Float);
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, Map(LV2_BUF_SIZE__minBlockLength), sizeof(int), intType,
         &minBlock_},
        {LV2_OPTIONS_INSTANCE, 0, Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int), intType,
         &maxBlock_},
        {LV2_OPTIONS_INSTANCE, 0, Map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int), intType,
         &maxBlock_},
        {LV2_OPTIONS_INSTANCE, 0, Map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType,
         &rateFloat_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    // Taken once options_ is filled; growing the vector later would leave this pointer stale.
    optionsFeature_.data = options_.data();
    boundedFeature_.URI = LV2_BUF_SIZE__boundedBlockLength;
    features_ = {&mapFeature_, &unmapFeature_, &optionsFeature_, &boundedFeature_, nullptr};
}

LV2_URID Lv2Features::Map(const char* uri) {
    // An id is the table position plus one, so the constructor's two types get 1 and 2, and 0
    // stays free to mean no id.
    for (size_t i = 0; i < uris_.size(); i++)
        if (uris_[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris_.emplace_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

LV2_URID Lv2Features::MapUri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<Lv2Features*>(handle)->Map(uri);
}

const char* Lv2Features::UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    const std::vector<std::string>& uris = static_cast<Lv2Features*>(handle)->uris_;
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}
