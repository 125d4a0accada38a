/*
 * Builds, in its constructor, the lilv world and the feature list that plug-ins receive. Bundles
 * are loaded first, then the port-class nodes are made, then the options are filled with ids from
 * Map. The plug-ins' map and unmap callbacks use the same URI table, so both sides agree on every
 * id. Options and features point into the object's own members, so it must outlive the plug-ins
 * that use them.
 */
#include "Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// The folder of the running program (the build folder for build/lv2_bench).
std::filesystem::path ProgramFolder() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

} // namespace

Lv2Host::Lv2Host(double rate, int maxBlock)
    : rate_(rate), maxBlock_(maxBlock), rateFloat_(static_cast<float>(rate)),
      world_(lilv_world_new()) {
    lilv_world_load_all(world_);
    if (std::getenv("LV2_PATH") == nullptr) {
        std::filesystem::path bundle = ProgramFolder() / "lv2" / "graphical-equalizer.lv2";
        if (std::filesystem::exists(bundle / "manifest.ttl")) {
            // lilv wants a bundle URI with a trailing slash: relative names in the manifest
            // resolve against it, and without the slash the last folder would drop out.
            std::string folder = bundle.string() + "/";
            LilvNode* uri = lilv_new_file_uri(world_, nullptr, folder.c_str());
            lilv_world_load_bundle(world_, uri);
            lilv_node_free(uri);
        }
    }

    audioPort = lilv_new_uri(world_, LV2_CORE__AudioPort);
    controlPort = lilv_new_uri(world_, LV2_CORE__ControlPort);
    cvPort = lilv_new_uri(world_, LV2_CORE__CVPort);
    atomPort = lilv_new_uri(world_, LV2_ATOM__AtomPort);
    inputPort = lilv_new_uri(world_, LV2_CORE__InputPort);
    optionalPort = lilv_new_uri(world_, LV2_CORE__connectionOptional);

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
    // LV2 passes no lengths, so the options end in a zeroed entry and the features in a null
    // pointer. Growing either vector after this could leave plug-ins with a stale address.
    optionsFeature_.data = options_.data();
    boundedFeature_.URI = LV2_BUF_SIZE__boundedBlockLength;
    features_ = {&mapFeature_, &unmapFeature_, &optionsFeature_, &boundedFeature_, nullptr};
}

Lv2Host::~Lv2Host() {
    // The nodes were created in this world, so they go before it does.
    for (LilvNode* node : {audioPort, controlPort, cvPort, atomPort, inputPort, optionalPort})
        lilv_node_free(node);
    lilv_world_free(world_);
}

const LilvPlugin* Lv2Host::Find(const std::string& uri) const {
    LilvNode* node = lilv_new_uri(world_, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    // The result belongs to the world and is not freed by the caller.
    return plugin;
}

// An id is the position in uris_ plus one, because LV2 reserves 0 for "no id": the first URI gets
// 1, the second 2, and a repeated URI gets its earlier id back. Entries are never removed or
// reordered, which keeps ids valid.
LV2_URID Lv2Host::Map(const char* uri) {
    for (size_t i = 0; i < uris_.size(); i++)
        if (uris_[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris_.emplace_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

LV2_URID Lv2Host::MapUri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<Lv2Host*>(handle)->Map(uri);
}

const char* Lv2Host::UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    const std::vector<std::string>& uris = static_cast<Lv2Host*>(handle)->uris_;
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}
