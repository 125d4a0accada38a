// eqhost's output under faults: killed at random moments while it writes, the target
// holds its old bytes or the complete new file, and an input that is not the target
// never changes. A file it cannot write properly fails and leaves nothing behind.

#include "HostHarness.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace {

constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

std::vector<unsigned char> Bytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(path, bytes))
        bytes.clear();
    return bytes;
}

// The names in folder that are none of keep.
size_t Leftovers(const std::string& folder, const std::vector<std::string>& keep) {
    size_t count = 0;
    for (const auto& name : ListFolder(folder))
        count += std::find(keep.begin(), keep.end(), name) == keep.end();
    return count;
}

} // namespace

TEST(HostOutputFaults, KillsAtRandomMomentsLeaveTheOldOrTheWholeNewFile) {
    constexpr int kKills = 60;
    TempDir dir;
    std::string settings = dir.File("settings");
    std::string song = dir.File("song.wav"), copy = dir.File("copy.wav"), out = dir.File("out.wav");
    std::filesystem::create_directories(settings);
    WriteGainsFile(settings, {40, -20, 0, 10, 99, -99, 5, 0, 30, -60});
    WriteAudio(song, Audio{44100, 2, kWav, TestNoise(44100, 3)});
    const std::vector<unsigned char> original = Bytes(song);

    // The complete output, and how long a run takes here, to spread the kills over it.
    auto start = std::chrono::steady_clock::now();
    RunResult whole = RunHost({"process", song, "-o", out, "--quiet", "--settings-dir", settings});
    auto runTime = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<unsigned char> processed = Bytes(out);
    ASSERT_FALSE(processed.empty());
    ASSERT_NE(processed, original);
    std::remove(out.c_str());

    std::string scratch = dir.File("scratch");
    std::filesystem::create_directories(scratch);
    std::mt19937 rng(5);
    int old = 0, complete = 0, killed = 0;
    size_t leftovers = 0;
    auto spread = std::chrono::duration_cast<std::chrono::microseconds>(runTime).count() + 1;
    for (int kill = 0; kill < kKills; kill++) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        bool inPlace = kill % 2 == 0;
        WriteFileBytes(song, original);
        WriteFileBytes(copy, original);
        std::remove(out.c_str());
        std::string target = inPlace ? song : out;
        // A killed eqhost leaves its scratch settings folder too: in scratch, not in /tmp.
        RunOptions options;
        options.env["TMPDIR"] = scratch;
        pid_t pid = StartHost({"process", inPlace ? song : copy, "-o", target, "--in-place",
                               "--quiet", "--settings-dir", settings},
                              options);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % spread));
        ::kill(pid, SIGKILL);
        killed += WaitHost(pid) == 128 + SIGKILL;

        std::vector<unsigned char> now = Bytes(target);
        if (inPlace) {
            ASSERT_TRUE(now == original || now == processed) << now.size() << " bytes";
            old += now == original;
        } else {
            ASSERT_TRUE(now.empty() || now == processed) << now.size() << " bytes";
            ASSERT_EQ(Bytes(copy), original) << "the input changed";
            old += now.empty();
        }
        complete += now == processed;
        // A kill leaves eqhost's temporary file; it never takes the target's name.
        leftovers +=
            Leftovers(dir.Path(), {"settings", "scratch", "song.wav", "copy.wav", "out.wav"});
        for (const auto& name : ListFolder(dir.Path()))
            if (name.find(".eqhost-") != std::string::npos)
                std::remove(dir.File(name).c_str());
    }
    std::printf("%d kills (%d landed while eqhost ran): %d left the old file, %d the new one, "
                "%zu temporary files left behind\n",
                kKills, killed, old, complete, leftovers);
}

TEST(HostOutputFaults, AnInputWithoutFramesGivesNoEmptyFlacFile) {
    TempDir dir;
    std::string empty = dir.File("empty.wav");
    WriteAudio(empty, Audio{44100, 2, kWav, {}});
    const std::vector<unsigned char> original = Bytes(empty);
    std::filesystem::create_directories(dir.File("settings"));
    RunResult run = RunHost({"process", empty, "-o", dir.File("out.flac"), "--quiet",
                             "--settings-dir", dir.File("settings")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("out.flac"), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(dir.File("out.flac")));
    EXPECT_EQ(Bytes(empty), original);
    EXPECT_EQ(Leftovers(dir.Path(), {"empty.wav", "settings"}), 0u);

    // Other containers hold an empty stream fine.
    run = RunHost({"process", empty, "-o", dir.File("out.wav"), "--quiet", "--settings-dir",
                   dir.File("settings")});
    EXPECT_EQ(run.status, 0) << run.err;
    Audio back;
    EXPECT_TRUE(ReadAudio(dir.File("out.wav"), back));
    EXPECT_TRUE(back.samples.empty());
}
