/*
 * Loads an add-on image, finds its entry point by symbol name and unloads it through the id that
 * the methods share.
 */
#include "AddOnImage.h"

AddOnImage::AddOnImage() : AddOnImage(EQ_IMAGE_PATH) {}

AddOnImage::AddOnImage(const char* path) : id(load_add_on(path)) {}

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
    // Cleared even when the unload failed, so that the destructor does not try the same id again.
    id = -1;
    return status;
}
