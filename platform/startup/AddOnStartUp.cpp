// Start-up and shut-down code that the stand-in links into every add-on image, as a
// platform links its own start-up code into each image it builds. At load it runs the
// image's optional hook initialize_before, then the image's static constructors, then
// initialize_after; at unload terminate_before, the static destructors, then
// terminate_after. Each hook is looked up by name among the image's own symbols and
// called with the image's id.
//
// The order comes from how static objects are made and unmade. gOuterHooks has the
// highest priority an image may use, so it is constructed before every ordinary
// static object of the image and destroyed after them. gInnerHooks is an ordinary
// static object of this file, and this library is linked after all of the image's own
// objects, so it is constructed after them and destroyed before them.

#include "kernel/ImageTable.h"

#include <image.h>

namespace {

typedef void (*ImageHook)(image_id image);

void RunHook(const char* name) {
    image_id self = find_image_by_address(reinterpret_cast<const void*>(&RunHook));
    if (self < 0)
        return; // not loaded through load_add_on: no one to hand an id to
    void* hook = nullptr;
    if (get_image_symbol(self, name, B_SYMBOL_TYPE_ANY, &hook) == B_OK && hook)
        reinterpret_cast<ImageHook>(hook)(self);
}

struct HookPair {
    HookPair(const char* onLoad, const char* onUnload) : unloadHook(onUnload) { RunHook(onLoad); }
    ~HookPair() { RunHook(unloadHook); }
    HookPair(const HookPair&) = delete;
    HookPair& operator=(const HookPair&) = delete;
    const char* unloadHook;
};

__attribute__((init_priority(101))) HookPair gOuterHooks("initialize_before", "terminate_after");
HookPair gInnerHooks("initialize_after", "terminate_before");

} // namespace
