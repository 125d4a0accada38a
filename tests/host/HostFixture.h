// A scratch folder with a settings folder in it, and eqhost runs that use it.
#ifndef TEST_HOST_FIXTURE_H
#define TEST_HOST_FIXTURE_H

#include "HostHarness.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(Settings()); }

    std::string Settings() const { return dir.File("settings"); }
    std::string File(const std::string& name) const { return dir.File(name); }

    // eqhost with args, then --settings-dir of this test.
    RunResult Host(std::vector<std::string> args) {
        args.push_back("--settings-dir");
        args.push_back(Settings());
        return RunHost(args);
    }

    // Names in the scratch folder, sorted.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names = ListFolder(dir.Path());
        std::sort(names.begin(), names.end());
        return names;
    }

    static int Lines(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    TempDir dir;
};

#endif
