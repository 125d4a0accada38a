// Helpers of the eqhost tests: running the binary, writing and reading small audio
// files, and the reference output of the image driven in-process.
#ifndef TEST_HOST_HARNESS_H
#define TEST_HOST_HARNESS_H

#include "BandGains.h"

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct RunResult {
    int status = -1; // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs eqhost with args; env entries are added to (or replace in) the environment.
RunResult RunHost(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {});

// The user that runs eqhost where root would read or write what a person may not.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

struct RunOptions {
    std::map<std::string, std::string> env;
    // As root, eqhost runs as kOtherUser (through setpriv, from a copy of the built
    // eqhost, platform library and image that this user can reach); as anyone else,
    // as the user who runs the tests, who has no rights that a person lacks.
    bool asOtherUser = false;
    // When eqhost still runs after this long it gets SIGINT, as from Ctrl-C; 0: wait.
    std::chrono::milliseconds interruptAfter{0};
    // eqhost's standard input and output opened on these paths (a file, a FIFO or a
    // device node the test made) instead of /dev/null and a scratch file; out is then
    // empty.
    std::string stdinPath;
    std::string stdoutPath;
};
RunResult RunHost(const std::vector<std::string>& args, const RunOptions& options);

// As root: hands path and everything in it to kOtherUser, so that eqhost run
// asOtherUser may work there. Otherwise nothing.
void GiveToOtherUser(const std::string& path);

// Starts eqhost without waiting, output discarded; returns its process id.
pid_t StartHost(const std::vector<std::string>& args);
// The same with the input and output of options (interruptAfter is not used).
pid_t StartHost(const std::vector<std::string>& args, const RunOptions& options);
// Waits for a started eqhost; its exit status, or 128 + signal.
int WaitHost(pid_t pid);
// Waits, looking every half millisecond for up to ten seconds, until folder holds an
// entry whose name starts with prefix, as a running eqhost's scratch settings folder
// ("eqhost-settings-"). False when none came: the run may have ended first.
bool WaitForEntry(const std::string& folder, const std::string& prefix);
// The same for the temporary file beside output that a running eqhost writes into
// (".out.wav.eqhost-..." for folder/out.wav): a sign that it is under way.
bool WaitForTemporaryFile(const std::string& output);

struct Audio {
    int rate = 44100;
    int channels = 2;
    int format = 0;               // libsndfile format word
    std::vector<int16_t> samples; // interleaved
};

// format: libsndfile container | encoding, e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16.
void WriteAudio(const std::string& path, const Audio& audio);
// False when libsndfile cannot read the file.
bool ReadAudio(const std::string& path, Audio& audio);

// Stereo noise with a few tones, at the given peak level.
std::vector<int16_t> TestNoise(size_t frames, unsigned seed, double level = 0.5);
// A logarithmic sweep, 20 Hz to 20 kHz, the same on both channels.
std::vector<int16_t> Sweep(size_t frames, double level);

// The samples as the image equalizes them in this process: the image loaded, a
// plug-in object made with a settings folder holding gains, Init(44100, 2), Process
// in buffers of bufferFrames.
std::vector<int16_t> EqualizeInProcess(const std::vector<int16_t>& samples, const BandGains& gains,
                                       size_t bufferFrames = 1000);

#endif
