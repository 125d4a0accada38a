// A small LV2 host over lilv, for the plug-in's tests and the LV2 benchmark (never part
// of the bundle): a lilv world with the bundles it is given, and the port classes a
// host asks a plug-in's ports about.
#ifndef LV2_HOST_LILV_HOST_H
#define LV2_HOST_LILV_HOST_H

#include <lilv/lilv.h>

#include <string>

class LilvHost {
public:
    // An empty world: nothing is loaded until asked for.
    LilvHost();
    ~LilvHost();
    LilvHost(const LilvHost&) = delete;
    LilvHost& operator=(const LilvHost&) = delete;

    // The bundles on LV2_PATH, or on lilv's default path when it is unset.
    void LoadInstalled();
    // The bundle in that folder.
    void LoadBundle(const std::string& folder);

    // The plug-in with this URI among those loaded, or null.
    const LilvPlugin* Find(const std::string& uri) const;
    LilvWorld* World() const { return world_; }

    LilvNode* audioPort = nullptr;
    LilvNode* controlPort = nullptr;
    LilvNode* cvPort = nullptr;
    LilvNode* atomPort = nullptr;
    LilvNode* inputPort = nullptr;
    LilvNode* optionalPort = nullptr;

private:
    LilvWorld* world_;
};

#endif
