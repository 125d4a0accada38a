#include "Preferences.h"

#include "SettingsFile.h"

#include <cstdio>

const char* Preferences::kDefSettingsFolderName = "/boot/home/config/settings/Quorin";

Preferences::Preferences() : changed(false), settingsFolder(nullptr), changeCount(0) {
    semaphore = create_sem(1, "Preferences");
    for (auto& gain : gains)
        gain.store(0, std::memory_order_relaxed);
}

Preferences::~Preferences() {
    {
        std::lock_guard guard(initLock);
        if (initialised)
            Save();
    }
    delete_sem(semaphore);
    semaphore = B_BAD_SEM_ID;
}

void Preferences::Init(const char* folder) {
    // Host threads may construct plug-in objects at the same time: the folder, its copy
    // and the loading of the file are one step under the lock.
    std::lock_guard guard(initLock);
    bool sameFolder = initialised &&
                      (folder ? settingsFolder && folderCopy == folder : settingsFolder == nullptr);
    if (sameFolder)
        return;

    if (folder) {
        folderCopy = folder;
        settingsFolder = folderCopy.c_str();
    } else {
        folderCopy.clear();
        settingsFolder = nullptr;
    }
    initialised = true;
    Load();
}

void Preferences::SetDefData() {
    for (auto& gain : gains)
        gain.store(0, std::memory_order_relaxed);
}

void Preferences::SetGain(unsigned char band, signed char gain) {
    if (band >= kBandCount)
        return;
    gains[band].store(gain, std::memory_order_relaxed);
    // The count tells every plug-in object of the change, the flag the one that takes it.
    changeCount.fetch_add(1, std::memory_order_release);
    changed.store(true, std::memory_order_release);
}

bool Preferences::PrefsChanged() {
    // Cheap test first, so an unchanged store costs the audio thread one load.
    if (!changed.load(std::memory_order_relaxed))
        return false;
    return changed.exchange(false, std::memory_order_acquire);
}

char* Preferences::SettingsFileName(char* buffer, const char* fileName) const {
    std::lock_guard guard(initLock);
    return ComposePath(buffer, fileName);
}

char* Preferences::ComposePath(char* buffer, const char* fileName) const {
    const char* folder = settingsFolder ? settingsFolder : kDefSettingsFolderName;
    int length = snprintf(buffer, kSettingsPathBufferSize, "%s/%s", folder, fileName);
    if (length < 0 || static_cast<size_t>(length) >= kSettingsPathBufferSize)
        buffer[0] = '\0';
    return buffer;
}

void Preferences::Load() {
    // The file is read whole before any gain changes, so that a reader meets the old
    // gains or the new ones band by band, never a band cleared on the way.
    char path[kSettingsPathBufferSize];
    int8 bytes[kSettingsFileLength] = {};
    // A short file leaves the bands past its end at 0; bytes past the tenth are unread.
    if (*ComposePath(path, kSettingsFileName))
        ReadSettingsFile(path, bytes, kSettingsFileLength);
    for (int i = 0; i < kBandCount; i++)
        gains[i].store(bytes[i], std::memory_order_relaxed);
}

void Preferences::Save() const {
    char path[kSettingsPathBufferSize];
    if (!*ComposePath(path, kSettingsFileName))
        return;
    int8 bytes[kSettingsFileLength];
    for (int i = 0; i < kBandCount; i++)
        bytes[i] = gains[i].load(std::memory_order_relaxed);
    WriteSettingsFile(path, bytes, kSettingsFileLength);
}
