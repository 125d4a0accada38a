// The add-on as a host drives it: the image loaded by path, plug-in objects made with
// NewPlugin, the image unloaded at the latest when the object goes (which saves the
// gains).
#ifndef TEST_ADD_ON_IMAGE_H
#define TEST_ADD_ON_IMAGE_H

#include "DSPPlugin.h"

#include <image.h>

class AddOnImage {
public:
    // The built image of the add-on.
    AddOnImage();
    explicit AddOnImage(const char* path);
    ~AddOnImage();
    AddOnImage(const AddOnImage&) = delete;
    AddOnImage& operator=(const AddOnImage&) = delete;

    // What load_add_on returned: the image, or the error.
    image_id Id() const { return id; }
    bool Loaded() const { return id > 0; }
    // The image's NewPlugin; null when the image has none.
    NewPluginFunc Entry() const;
    // A new plug-in object for the folder; the record lives as long as this object.
    // One thread at a time; other threads call Entry() with records of their own.
    DSPPlugin* NewPlugin(const char* folder);
    // unload_add_on's result; B_OK when there is nothing (left) to unload.
    status_t Unload();

private:
    image_id id;
    PluginConstructorStruct record{0, nullptr};
};

#endif
