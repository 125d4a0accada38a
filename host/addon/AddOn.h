// The add-on image, loaded the way the host player loads it: load_add_on, the entry
// "NewPlugin", the DSPPlugin operations, and unload_add_on at the end (which is when
// the image writes its settings file).
#ifndef EQHOST_ADD_ON_H
#define EQHOST_ADD_ON_H

#include "DSPPlugin.h"

#include <image.h>

#include <memory>
#include <mutex>
#include <string>

// The image to load: explicit when given, else var_Aduvivode beside the eqhost
// executable (the build folder), else the installed add-ons folder. Throws HostError.
std::string FindAddOn(const std::string& explicitPath);

class AddOn {
public:
    struct PluginDeleter {
        AddOn* owner;
        void operator()(DSPPlugin* plugin) const;
    };
    using Plugin = std::unique_ptr<DSPPlugin, PluginDeleter>;

    // Loads the image and finds its entry; the plug-ins it makes use settingsFolder.
    // Throws HostError naming the image.
    AddOn(const std::string& imagePath, const std::string& settingsFolder);
    // Unloads the image; every plug-in must be gone by then.
    ~AddOn();
    AddOn(const AddOn&) = delete;
    AddOn& operator=(const AddOn&) = delete;

    // A new plug-in object. Any thread: construction and deletion touch image-wide
    // state (the gain store, the panel registry), so they are serialised here.
    Plugin NewPlugin();

    const std::string& Path() const { return path; }

private:
    std::string path;
    std::string settingsFolder; // the image may keep the pointer until it is unloaded
    image_id image = -1;
    NewPluginFunc entry = nullptr;
    std::mutex lifecycleLock;
};

#endif
