/*
 * Finds the add-on image, loads it and hands out plug-in objects made by its NewPlugin entry. Each
 * object carries a deleter that points back to its AddOn, so creation and deletion take the same
 * lock, and the AddOn has to outlive its objects.
 */
#include "AddOn.h"

#include "HostError.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char* kImageName = "var_Aduvivode";

fs::path ExecutableFolder() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the empty path makes the candidates relative to the current
    // folder.
    return error ? fs::path() : self.parent_path();
}

} // namespace

std::string FindAddOn(const std::string& explicitPath) {
    // Not checked here; a wrong path shows up when the AddOn constructor loads it.
    if (!explicitPath.empty())
        return explicitPath;
    fs::path folder = ExecutableFolder();
    fs::path beside = folder / kImageName;
    fs::path installed = (folder / EQ_HOST_ADDON_DIR / kImageName).lexically_normal();
    for (const fs::path& candidate : {beside, installed})
        if (fs::is_regular_file(candidate))
            return candidate.string();
    throw HostError("cannot find the add-on image (looked for " + beside.string() + " and " +
                    installed.string() + "); give its path with --addon PATH");
}

AddOn::AddOn(const std::string& imagePath, const std::string& folder)
    : path(imagePath), settingsFolder(folder) {
    image = load_add_on(path.c_str());
    if (image < 0)
        throw HostError(path + ": cannot load the add-on image: " + last_load_error());
    void* symbol = nullptr;
    status_t status = get_image_symbol(image, "NewPlugin", B_SYMBOL_TYPE_TEXT, &symbol);
    if (status != B_OK || !symbol) {
        // The destructor does not run when a constructor throws, so the image is unloaded here.
        unload_add_on(image);
        throw HostError(path + ": not a plug-in image: no entry NewPlugin (" + strstatus(status) +
                        ")");
    }
    entry = reinterpret_cast<NewPluginFunc>(symbol);
}

AddOn::~AddOn() {
    unload_add_on(image);
}

AddOn::Plugin AddOn::NewPlugin() {
    std::lock_guard guard(lifecycleLock);
    // The record lasts only for this call, but the string it points to is a member and lives until
    // after the unload.
    PluginConstructorStruct record{0, settingsFolder.c_str()};
    return Plugin(entry(&record), PluginDeleter{this});
}

void AddOn::PluginDeleter::operator()(DSPPlugin* plugin) const {
    std::lock_guard guard(owner->lifecycleLock);
    delete plugin;
}
