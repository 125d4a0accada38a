#include "LilvHost.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

LilvHost::LilvHost() : world_(lilv_world_new()) {
    audioPort = lilv_new_uri(world_, LV2_CORE__AudioPort);
    controlPort = lilv_new_uri(world_, LV2_CORE__ControlPort);
    cvPort = lilv_new_uri(world_, LV2_CORE__CVPort);
    atomPort = lilv_new_uri(world_, LV2_ATOM__AtomPort);
    inputPort = lilv_new_uri(world_, LV2_CORE__InputPort);
    optionalPort = lilv_new_uri(world_, LV2_CORE__connectionOptional);
}

LilvHost::~LilvHost() {
    for (LilvNode* node : {audioPort, controlPort, cvPort, atomPort, inputPort, optionalPort})
        lilv_node_free(node);
    lilv_world_free(world_);
}

void LilvHost::LoadInstalled() {
    lilv_world_load_all(world_);
}

void LilvHost::LoadBundle(const std::string& folder) {
    // lilv takes a bundle's URI to end in a slash.
    const std::string path = folder.ends_with('/') ? folder : folder + "/";
    LilvNode* uri = lilv_new_file_uri(world_, nullptr, path.c_str());
    lilv_world_load_bundle(world_, uri);
    lilv_node_free(uri);
}

const LilvPlugin* LilvHost::Find(const std::string& uri) const {
    LilvNode* node = lilv_new_uri(world_, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    return plugin;
}
