// A test image made of the add-on's own objects plus the four optional hooks. Each
// hook tells the test program whether ThePrefs was alive (constructed and not yet
// destroyed) when it ran; the program notes whether the settings file existed then.

#include "Preferences.h"

#include <image.h>

#include <string>

extern "C" void RecordImageEvent(const char* event);

namespace {

void Record(const char* hook) {
    std::string event = hook;
    event += ThePrefs.semaphore > 0 ? " prefs-alive" : " prefs-absent";
    RecordImageEvent(event.c_str());
}

} // namespace

#define HOOK extern "C" __attribute__((visibility("default"))) void
HOOK initialize_before(image_id) {
    Record("initialize_before");
}
HOOK initialize_after(image_id) {
    Record("initialize_after");
}
HOOK terminate_before(image_id) {
    Record("terminate_before");
}
HOOK terminate_after(image_id) {
    Record("terminate_after");
}
