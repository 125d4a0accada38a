#include "Preferences.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* kSettingsFileName = "DSPPlugin_Equalizer.preferences";
constexpr size_t kPathBufferSize = 256;

} // namespace

const char* Preferences::kDefSettingsFolderName = "/boot/home/config/settings/Quorin";

Preferences::Preferences() : changed(false), settingsFolder(nullptr) {
    semaphore = create_sem(1, "Preferences");
    for (auto& gain : gains)
        gain.store(0, std::memory_order_relaxed);
}

Preferences::~Preferences() {
    if (initialised)
        Save();
    delete_sem(semaphore);
    semaphore = B_BAD_SEM_ID;
}

void Preferences::Init(const char* folder) {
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
    SetDefData();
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
    changed.store(true, std::memory_order_release);
}

bool Preferences::PrefsChanged() {
    // Cheap test first, so an unchanged store costs the audio thread one load.
    if (!changed.load(std::memory_order_relaxed))
        return false;
    return changed.exchange(false, std::memory_order_acquire);
}

char* Preferences::SettingsFileName(char* buffer, const char* fileName) const {
    const char* folder = settingsFolder ? settingsFolder : kDefSettingsFolderName;
    int length = snprintf(buffer, kPathBufferSize, "%s/%s", folder, fileName);
    if (length < 0 || static_cast<size_t>(length) >= kPathBufferSize)
        buffer[0] = '\0';
    return buffer;
}

void Preferences::Load() {
    char path[kPathBufferSize];
    if (!*SettingsFileName(path, kSettingsFileName))
        return;
    // Only a regular file is read: opening a FIFO (or a terminal, through a link) in
    // its place would block the host's thread for good. The open itself does not wait.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    FILE* file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "r") : nullptr;
    if (!file) {
        close(fd);
        return;
    }
    int8 bytes[kBandCount] = {};
    // A short file leaves the bands past its end at 0; bytes past the tenth are unread.
    size_t got = fread(bytes, 1, kBandCount, file);
    fclose(file);
    for (size_t i = 0; i < got; i++)
        gains[i].store(bytes[i], std::memory_order_relaxed);
}

void Preferences::Save() const {
    char path[kPathBufferSize];
    if (!*SettingsFileName(path, kSettingsFileName))
        return;

    // The new contents go to a temporary file beside the old one, which is replaced
    // only once all ten bytes are safely written.
    std::string temporary = std::string(path) + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return;
    // mkstemp makes the file private; the settings file keeps the mode it had, and a
    // new one gets the usual mode of a file the user creates.
    struct stat old;
    mode_t mode = stat(path, &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : 0644;
    fchmod(fd, mode);
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        return;
    }
    int8 bytes[kBandCount];
    for (int i = 0; i < kBandCount; i++)
        bytes[i] = gains[i].load(std::memory_order_relaxed);
    bool ok = fwrite(bytes, 1, kBandCount, file) == kBandCount;
    ok = fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path) != 0)
        unlink(temporary.c_str());
}
