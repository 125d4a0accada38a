// A small LV2 host over lilv, for the plug-in's tests and the LV2 benchmark (never part
// of the bundle): a lilv world with the bundles it is given, and the port classes a
// host asks a plug-in's ports about.
#ifndef LV2_HOST_LILV_HOST_H
#define LV2_HOST_LILV_HOST_H

#include <lilv/lilv.h>

#include <memory>
#include <string>

class LilvHost {
    struct WorldFree {
        void operator()(LilvWorld* world) const { lilv_world_free(world); }
    };
    // First: made before the nodes below and freed after them.
    std::unique_ptr<LilvWorld, WorldFree> world_;

public:
    // A node lilv made, freed with this; it stands wherever lilv takes a const LilvNode*.
    class Node {
    public:
        explicit Node(LilvNode* made) : node(made) {}
        ~Node() { lilv_node_free(node); }
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        operator const LilvNode*() const { return node; }

    private:
        LilvNode* node;
    };

    // An empty world: nothing is loaded until asked for.
    LilvHost();
    LilvHost(const LilvHost&) = delete;
    LilvHost& operator=(const LilvHost&) = delete;

    // The bundles on LV2_PATH, or on lilv's default path when it is unset.
    void LoadInstalled();
    // The bundle in that folder.
    void LoadBundle(const std::string& folder);

    // The plug-in with this URI among those loaded, or null.
    const LilvPlugin* Find(const std::string& uri) const;
    LilvWorld* World() const { return world_.get(); }

    // The port classes.
    const Node audioPort;
    const Node controlPort;
    const Node cvPort;
    const Node atomPort;
    const Node inputPort;
    const Node optionalPort;
};

#endif
