// The add-on as a host drives it (AddOnImage), file helpers for the settings file and
// a way to run a scenario in a child process.
#ifndef ADD_ON_HOST_H
#define ADD_ON_HOST_H

#include "AddOnImage.h"

#include <functional>
#include <string>
#include <vector>

extern const char* const kSettingsFile;

std::string SettingsPath(const std::string& folder);
// Replaces the file in one step (a temporary file renamed over it), so that a reader
// sees the old or the new contents only.
bool WriteAtomically(const std::string& path, const std::vector<unsigned char>& bytes);

// Runs body in a forked child and returns its wait status. The child's exit code is
// body's result; gtest assertions in the child do not reach the parent.
int RunInChild(const std::function<int()>& body);

#endif
