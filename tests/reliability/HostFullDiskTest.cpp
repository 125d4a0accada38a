// eqhost's output on a really full disk: a small memory file system, filled so that
// only part of each container's output fits, at many levels. Every run fails naming
// the disk, leaves no file behind, and an --in-place target keeps its old bytes. The
// file system is mounted by a child in a mount table of its own (as root), so nothing
// outlives the test; the child tells what went wrong in a file the test reads.

#include "HostHarness.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

constexpr int kCannotMount = 77;
constexpr off_t kPage = 4096;

// What a child found wrong, one line each, written where the test reads it.
class Findings {
public:
    void Check(bool ok, const std::string& what) {
        if (!ok)
            lines += what + "\n";
    }
    int Save(const std::string& path) const {
        std::ofstream(path) << lines;
        return 0;
    }

private:
    std::string lines;
};

// Runs body in a child with a private mount table and a memory file system of size
// bytes over folder; the child's exit status.
int InChildWithDisk(const std::string& folder, off_t size, const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        std::string options = "size=" + std::to_string(size);
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            _exit(kCannotMount);
        try {
            _exit(body());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(3);
        }
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The child's findings, each a failure of the test; a skip where no memory file system
// could be mounted (not root).
void ExpectNoFindings(int status, const std::string& report) {
    if (status == kCannotMount)
        GTEST_SKIP() << "cannot mount a memory file system (needs root)";
    ASSERT_EQ(status, 0);
    std::ifstream in(report);
    std::string line;
    while (std::getline(in, line))
        ADD_FAILURE() << line;
}

off_t FreeBytes(const std::string& folder) {
    struct statvfs fs;
    return statvfs(folder.c_str(), &fs) == 0
               ? static_cast<off_t>(fs.f_bavail) * static_cast<off_t>(fs.f_frsize)
               : -1;
}

// Fills folder's file system with a filler file until at most room bytes are left
// (the file system counts in pages).
bool LeaveRoom(const std::string& folder, off_t room) {
    std::string filler = folder + "/filler";
    std::remove(filler.c_str());
    off_t fill = (FreeBytes(folder) - room + kPage - 1) / kPage * kPage;
    if (fill <= 0)
        return true;
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && posix_fallocate(fd, 0, fill) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

std::vector<unsigned char> Bytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(path, bytes))
        bytes.clear();
    return bytes;
}

std::string Names(const std::string& folder) {
    std::string names;
    for (const auto& name : ListFolder(folder))
        names += " " + name;
    return names;
}

} // namespace

TEST(HostFullDisk, EveryContainerFailsAtEveryFillLevelAndLeavesTheTarget) {
    TempDir dir;
    std::string settings = dir.File("settings"), song = dir.File("song.wav");
    std::filesystem::create_directories(settings);
    WriteGainsFile(settings, {40, -20, 0, 10, 60, -60, 5, 0, 30, -30});
    WriteAudio(song, Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(44100, 8)});
    const std::string disk = dir.File("disk");
    std::filesystem::create_directories(disk);

    // Each container's complete output, written where there is room.
    const std::vector<std::string> kContainers = {"wav", "flac", "aiff", "au",   "caf",
                                                  "w64", "rf64", "ogg",  "opus", "mp3",
                                                  "m4a", "wv",   "webm", "mka"};
    // The containers an output in place is tried for: those eqhost reads back as input.
    const std::vector<std::string> kReadable(kContainers.begin(), kContainers.begin() + 10);
    std::map<std::string, off_t> sizes;
    off_t largest = 0;
    for (const std::string& ext : kContainers) {
        std::string full = dir.File("full." + ext);
        RunResult run =
            RunHost({"process", song, "-o", full, "--quiet", "--settings-dir", settings});
        ASSERT_EQ(run.status, 0) << ext << ": " << run.err;
        sizes[ext] = static_cast<off_t>(Bytes(full).size());
        ASSERT_GT(sizes[ext], 0) << ext;
        largest = std::max(largest, sizes[ext]);
    }

    const std::string report = dir.File("findings");
    // Room for an in-place input, the filler's rounding and the file system's own use.
    off_t diskSize = (2 * largest / kPage + 16) * kPage;
    int runs = 0;
    int status = InChildWithDisk(disk, diskSize, [&] {
        Findings findings;
        for (const std::string& ext : kContainers) {
            off_t need = sizes[ext];
            // Levels from an empty disk to one page short of the whole output.
            std::vector<off_t> rooms;
            for (int level = 0; level < 10; level++)
                rooms.push_back(need * level / 10);
            rooms.push_back(need - kPage);
            for (bool inPlace : {false, true})
                for (off_t room : rooms) {
                    if (inPlace &&
                        std::find(kReadable.begin(), kReadable.end(), ext) == kReadable.end())
                        continue;
                    std::string what = ext + (inPlace ? " in place" : " new") + ", " +
                                       std::to_string(room) + " of " + std::to_string(need) +
                                       " bytes free: ";
                    std::string target = disk + "/out." + ext;
                    for (const auto& name : ListFolder(disk))
                        std::filesystem::remove_all(disk + "/" + name);
                    std::vector<unsigned char> old;
                    if (inPlace) {
                        std::filesystem::copy_file(dir.File("full." + ext), target);
                        old = Bytes(target);
                    }
                    if (!LeaveRoom(disk, room)) {
                        findings.Check(false, what + "cannot fill the disk");
                        continue;
                    }
                    std::vector<std::string> args = {"process", inPlace ? target : song, "-o",
                                                     target,    "--settings-dir",        settings,
                                                     "--quiet"};
                    if (inPlace)
                        args.push_back("--in-place");
                    RunResult run = RunHost(args);
                    runs++;
                    findings.Check(run.status == 1, what + "exit status " +
                                                        std::to_string(run.status) + ": " +
                                                        run.err);
                    findings.Check(run.err.find("no space left on device (the file system at " +
                                                disk + " is full)") != std::string::npos,
                                   what + "the message names no full disk: " + run.err);
                    findings.Check(run.out.empty(), what + "standard output: " + run.out);
                    if (inPlace)
                        findings.Check(Bytes(target) == old, what + "the target changed");
                    else
                        findings.Check(!FileExists(target), what + "a file was left");
                    findings.Check(Names(disk) == (inPlace ? " filler out." + ext : " filler") ||
                                       (room == 0 && Names(disk) == (inPlace ? " out." + ext : "")),
                                   what + "left in the folder:" + Names(disk));
                }
        }
        std::printf("%d runs on a full disk\n", runs);
        std::fflush(stdout);
        return findings.Save(report);
    });
    ExpectNoFindings(status, report);
}

// A target with another hard link is rewritten in its own file: with room for the
// temporary file but not for the target to grow (16-bit samples made 24-bit), the run
// fails before the target changes, and both names keep the old bytes.
TEST(HostFullDisk, AHardLinkedTargetThatCannotGrowKeepsItsBytes) {
    TempDir dir;
    std::string settings = dir.File("settings"), disk = dir.File("disk");
    std::filesystem::create_directories(settings);
    std::filesystem::create_directories(disk);
    WriteGainsFile(settings, {40, -20, 0, 10, 60, -60, 5, 0, 30, -30});
    std::string original = dir.File("original.wav"), wider = dir.File("wider.wav");
    WriteAudio(original, Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(44100, 3)});
    RunResult made = RunHost(
        {"process", original, "-o", wider, "--bits", "24", "--quiet", "--settings-dir", settings});
    ASSERT_EQ(made.status, 0) << made.err;
    const off_t oldSize = static_cast<off_t>(Bytes(original).size());
    const off_t newSize = static_cast<off_t>(Bytes(wider).size());
    ASSERT_GT(newSize - oldSize, 8 * kPage);

    const std::string report = dir.File("findings");
    int status = InChildWithDisk(disk, 4 * newSize, [&] {
        Findings findings;
        std::string target = disk + "/song.wav", link = disk + "/link.wav";
        // From room for the temporary file alone to a page short of the growth too;
        // then room for both.
        std::vector<off_t> rooms;
        for (int level = 0; level < 4; level++)
            rooms.push_back(newSize + kPage + (newSize - oldSize) * level / 4);
        rooms.push_back(2 * newSize + kPage);
        for (off_t room : rooms) {
            bool fits = room > 2 * newSize;
            std::string what = std::to_string(room) + " bytes free: ";
            for (const auto& name : ListFolder(disk))
                std::filesystem::remove_all(disk + "/" + name);
            std::filesystem::copy_file(original, target);
            std::filesystem::create_hard_link(target, link);
            const std::vector<unsigned char> old = Bytes(target);
            struct stat before;
            stat(target.c_str(), &before);
            if (!LeaveRoom(disk, room)) {
                findings.Check(false, what + "cannot fill the disk");
                continue;
            }
            RunResult run = RunHost({"process", target, "-o", target, "--in-place", "--bits", "24",
                                     "--quiet", "--settings-dir", settings});
            struct stat after;
            stat(link.c_str(), &after);
            findings.Check(after.st_ino == before.st_ino && after.st_nlink == 2,
                           what + "the names were parted");
            if (fits) {
                findings.Check(run.status == 0, what + "failed: " + run.err);
                findings.Check(Bytes(link) == Bytes(wider), what + "the link holds no new file");
            } else {
                findings.Check(run.status == 1,
                               what + "exit status " + std::to_string(run.status) + ": " + run.err);
                findings.Check(run.err.find("no space left on device (the file system at " + disk +
                                            " is full); the file is left as it is") !=
                                   std::string::npos,
                               what + "the message: " + run.err);
                findings.Check(Bytes(link) == old, what + "the target changed");
            }
            findings.Check(Names(disk) == " filler link.wav song.wav",
                           what + "left in the folder:" + Names(disk));
        }
        return findings.Save(report);
    });
    ExpectNoFindings(status, report);
}

// Audio on standard output in a container that must seek goes through a scratch file
// first: with the scratch folder full, the run fails naming that disk, and standard
// output gets no byte, neither audio nor a library's text.
TEST(HostFullDisk, AFullScratchFolderLeavesStandardOutputEmpty) {
    TempDir dir;
    std::string settings = dir.File("settings"), song = dir.File("song.wav");
    std::string disk = dir.File("disk"), out = dir.File("stdout");
    std::filesystem::create_directories(settings);
    std::filesystem::create_directories(disk);
    WriteAudio(song, Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(4 * 44100, 4)});
    const std::string report = dir.File("findings");
    int status = InChildWithDisk(disk, 64 * kPage, [&] {
        Findings findings;
        for (const char* format : {"ogg", "opus", "mp3", "flac", "aiff"})
            for (off_t room : {off_t{0}, kPage, 2 * kPage, 4 * kPage, 8 * kPage}) {
                std::string what =
                    std::string(format) + ", " + std::to_string(room) + " bytes free: ";
                for (const auto& name : ListFolder(disk))
                    std::filesystem::remove_all(disk + "/" + name);
                if (!LeaveRoom(disk, room)) {
                    findings.Check(false, what + "cannot fill the disk");
                    continue;
                }
                RunOptions options;
                options.env["TMPDIR"] = disk;
                options.stdoutPath = out;
                RunResult run = RunHost({"process", song, "-o", "-", "--format", format, "--quiet",
                                         "--settings-dir", settings},
                                        options);
                findings.Check(run.status == 1,
                               what + "exit status " + std::to_string(run.status) + ": " + run.err);
                findings.Check(run.err.find("no space left on device (the file system at " + disk +
                                            " is full)") != std::string::npos,
                               what + "the message: " + run.err);
                std::vector<unsigned char> printed = Bytes(out);
                findings.Check(printed.empty(),
                               what + "standard output got " + std::to_string(printed.size()) +
                                   " bytes: " + std::string(printed.begin(), printed.end()));
            }
        return findings.Save(report);
    });
    ExpectNoFindings(status, report);
}
