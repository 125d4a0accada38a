// What the tests of the plug-in in other programs (lv2apply, lv2info, GStreamer,
// ecasound, lv2file, jalv) share: running a command line, the environment the build's
// bundle is found in, float WAV files and the gain controls as lv2apply takes them.
#ifndef TEST_LV2_APPS_H
#define TEST_LV2_APPS_H

#include "EqualizerBands.h"

#include <array>
#include <string>
#include <vector>

struct Result {
    int status; // the exit status, 128 + the signal for a command killed by one
    std::string out;
};

// Runs a shell command line; its status and what it wrote (both streams).
Result Shell(const std::string& command);
// Runs a shell command line; what it wrote on its standard output.
std::string ShellOutput(const std::string& command);

// "LV2_PATH=... ": the build's bundle alone on the LV2 path.
std::string Lv2PathEnv();
// The environment every host runs in: the build's bundle alone on the LV2 path and,
// in a sanitizer build, the sanitizer's runtime loaded first (the hosts are not
// instrumented; what they leak themselves is not the plug-in's).
std::string HostEnv();

struct Sound {
    int rate = 44100;
    int channels = 2;
    std::vector<float> samples; // interleaved
};

void WriteFloatWav(const std::string& path, const Sound& s);
Sound ReadWav(const std::string& path);

using Gains = std::array<int, kBandCount>;
// lv2apply's command line (without its environment) that equalizes in into out
// through the plug-in of that URI at the gains.
std::string Lv2ApplyCommand(const std::string& in, const std::string& out, const Gains& gains,
                            const std::string& uri);

#endif
