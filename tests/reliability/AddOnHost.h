// The add-on as a host drives it: the image loaded by path, plug-in objects made with
// NewPlugin, the image unloaded (which saves the gains). Plus file helpers for the
// settings file and a way to run a scenario in a child process.
#ifndef ADD_ON_HOST_H
#define ADD_ON_HOST_H

#include "DSPPlugin.h"

#include <image.h>

#include <functional>
#include <string>
#include <vector>

extern const char* const kSettingsFile;

class AddOnImage {
public:
    AddOnImage();
    ~AddOnImage();
    AddOnImage(const AddOnImage&) = delete;
    AddOnImage& operator=(const AddOnImage&) = delete;

    bool Loaded() const { return id > 0; }
    // A new plug-in object for the folder; the record lives as long as the image.
    // One thread at a time; other threads call Entry() with records of their own.
    DSPPlugin* NewPlugin(const char* folder);
    NewPluginFunc Entry() const;
    status_t Unload();

private:
    image_id id;
    PluginConstructorStruct record{0, nullptr};
};

std::string SettingsPath(const std::string& folder);
// Replaces the file in one step (a temporary file renamed over it), so that a reader
// sees the old or the new contents only.
bool WriteAtomically(const std::string& path, const std::vector<unsigned char>& bytes);

// Runs body in a forked child and returns its wait status. The child's exit code is
// body's result; gtest assertions in the child do not reach the parent.
int RunInChild(const std::function<int()>& body);

#endif
