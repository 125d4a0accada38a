// The image's start-up and shut-down code. At load: the hook initialize_before, the
// construction of ThePrefs, the hook initialize_after; at unload: terminate_before,
// the destruction of ThePrefs (which saves the gains), terminate_after. Each hook is
// optional and looked up by name among the image's own symbols. Objects of one file
// are constructed in the order they are defined and destroyed in reverse, which is
// what orders the hooks around ThePrefs.

#include "../settings/Preferences.h"

#include <image.h>

namespace {

typedef void (*ImageHook)(image_id image);

void RunHook(const char* name) {
    image_id self = find_image_by_address(reinterpret_cast<const void*>(&RunHook));
    if (self < 0)
        return; // linked into a program, not loaded as an add-on: no hooks to run
    void* hook = nullptr;
    if (get_image_symbol(self, name, B_SYMBOL_TYPE_ANY, &hook) == B_OK && hook)
        reinterpret_cast<ImageHook>(hook)(self);
}

struct HookPair {
    HookPair(const char* onLoad, const char* onUnload) : unloadHook(onUnload) { RunHook(onLoad); }
    ~HookPair() { RunHook(unloadHook); }
    const char* unloadHook;
};

HookPair gOuterHooks("initialize_before", "terminate_after");

} // namespace

Preferences ThePrefs;

namespace {

HookPair gInnerHooks("initialize_after", "terminate_before");

} // namespace
