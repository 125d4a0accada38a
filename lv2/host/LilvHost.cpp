/*
 * Keeps one lilv world and looks plug-ins up in it by URI: the constructor builds the world and
 * then the port-class nodes from it, and Find sees only the bundles that earlier load calls have
 * added.
 */
#include "LilvHost.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

LilvHost::LilvHost()
    : world_(lilv_world_new()), audioPort(lilv_new_uri(World(), LV2_CORE__AudioPort)),
      controlPort(lilv_new_uri(World(), LV2_CORE__ControlPort)),
      cvPort(lilv_new_uri(World(), LV2_CORE__CVPort)),
      atomPort(lilv_new_uri(World(), LV2_ATOM__AtomPort)),
      inputPort(lilv_new_uri(World(), LV2_CORE__InputPort)),
      optionalPort(lilv_new_uri(World(), LV2_CORE__connectionOptional)) {}

void LilvHost::LoadInstalled() {
    lilv_world_load_all(World());
}

void LilvHost::LoadBundle(const std::string& folder) {
    // lilv takes a bundle's URI to end in a slash.
    const std::string path = folder.ends_with('/') ? folder : folder + "/";
    const Node uri(lilv_new_file_uri(World(), nullptr, path.c_str()));
    lilv_world_load_bundle(World(), uri);
}

const LilvPlugin* LilvHost::Find(const std::string& uri) const {
    const Node node(lilv_new_uri(World(), uri.c_str()));
    // The result belongs to the world, so the caller must not free it.
    return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(World()), node);
}
