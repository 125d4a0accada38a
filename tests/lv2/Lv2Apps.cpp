/*
 * Runs host programs through the shell and moves audio to and from them as float WAV files. A test
 * writes a Sound, puts an environment prefix before a command line, runs both through Shell, then
 * reads the output file back. The prefixes end in a space so that they can be joined straight to a
 * command. A sound file that cannot be opened is reported to the running test; a failed popen
 * shows as status -1 or an empty string.
 */
#include "Lv2Apps.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <sys/wait.h>

namespace {

std::string Read(FILE* pipe) {
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    return out;
}

} // namespace

Result Shell(const std::string& command) {
    Result r{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return r;
    r.out = Read(pipe);
    int status = pclose(pipe);
    // An exit with 3 gives 3; an end by signal 11 gives 128 + 11 = 139.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string ShellOutput(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string out = Read(pipe);
    pclose(pipe);
    return out;
}

std::string Lv2PathEnv() {
    return "LV2_PATH=" EQ_LV2_BUNDLE_DIR "/.. ";
}

std::string HostEnv() {
    const std::string preload = EQ_LV2_HOST_PRELOAD;
    std::string env = Lv2PathEnv();
    if (!preload.empty())
        env += "LD_PRELOAD='" + preload + "' ASAN_OPTIONS=detect_leaks=0 ";
    return env;
}

void WriteFloatWav(const std::string& path, const Sound& s) {
    SF_INFO info{};
    info.samplerate = s.rate;
    info.channels = s.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // The count is in frames: 96000 samples on 2 channels are 48000 frames.
    sf_writef_float(f, s.samples.data(), static_cast<sf_count_t>(s.samples.size()) / s.channels);
    sf_close(f);
}

Sound ReadWav(const std::string& path) {
    Sound s;
    // libsndfile wants the format field zero when it opens such a file for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!f)
        return s;
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, s.samples.data(), info.frames);
    sf_close(f);
    return s;
}

std::string Lv2ApplyCommand(const std::string& in, const std::string& out, const Gains& gains,
                            const std::string& uri) {
    std::string command = "lv2apply -i " + in + " -o " + out;
    for (std::size_t i = 0; i < gains.size(); i++)
        command += std::string(" -c gain_") + kBandLabels[i] + " " + std::to_string(gains[i]);
    return command + " " + uri;
}
