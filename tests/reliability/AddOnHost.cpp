#include "AddOnHost.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

const char* const kSettingsFile = "DSPPlugin_Equalizer.preferences";

AddOnImage::AddOnImage() : id(load_add_on(EQ_IMAGE_PATH)) {}

AddOnImage::~AddOnImage() {
    Unload();
}

NewPluginFunc AddOnImage::Entry() const {
    void* symbol = nullptr;
    if (get_image_symbol(id, "NewPlugin", B_SYMBOL_TYPE_TEXT, &symbol) != B_OK)
        return nullptr;
    return reinterpret_cast<NewPluginFunc>(symbol);
}

DSPPlugin* AddOnImage::NewPlugin(const char* folder) {
    NewPluginFunc entry = Entry();
    if (!entry)
        return nullptr;
    record = PluginConstructorStruct{0, folder};
    return entry(&record);
}

status_t AddOnImage::Unload() {
    if (id <= 0)
        return B_OK;
    status_t status = unload_add_on(id);
    id = -1;
    return status;
}

std::string SettingsPath(const std::string& folder) {
    return folder + "/" + kSettingsFile;
}

bool WriteAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::string temporary = path + ".test-new";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = fclose(file) == 0 && ok;
    return ok && rename(temporary.c_str(), path.c_str()) == 0;
}

int RunInChild(const std::function<int()>& body) {
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return status;
}
