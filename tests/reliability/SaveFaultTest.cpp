// Saving under faults: whatever goes wrong while the image is unloaded, the settings
// file afterwards holds the old ten bytes or the complete new ten, and nothing else is
// left in the folder (except a temporary file after a kill). Every scenario holds new
// gains in memory (loaded from a first file) while the file holds other, older bytes.

#include "AddOnHost.h"
#include "EqualizerBands.h"
#include "SaveFaults.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

namespace {

const std::vector<unsigned char> kOld{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const std::vector<unsigned char> kNew{0x9d, 99, 0, 0xff, 50, 0xce, 40, 0x80, 0x7f, 5};

std::vector<unsigned char> Contents(const std::string& folder) {
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(SettingsPath(folder), bytes))
        bytes = {'m', 'i', 's', 's', 'i', 'n', 'g'};
    return bytes;
}

size_t TemporaryFiles(const std::string& folder) {
    size_t count = 0;
    for (const auto& name : ListFolder(folder))
        if (name != kSettingsFile)
            count++;
    return count;
}

// Loads the image and a plug-in object, which reads kNew from the folder; then kOld
// replaces the file. The caller unloads the image, which saves kNew.
bool PrepareSave(AddOnImage& image, const std::string& folder) {
    if (!WriteAtomically(SettingsPath(folder), kNew) || !image.Loaded())
        return false;
    DSPPlugin* plugin = image.NewPlugin(folder.c_str());
    if (!plugin)
        return false;
    delete plugin;
    return WriteAtomically(SettingsPath(folder), kOld);
}

// Child exit codes of the mount scenarios.
constexpr int kPassed = 0;
constexpr int kCannotMount = 77;

// Gives the child its own mount table, so nothing it mounts outlives it.
bool PrivateMounts() {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

int ChildResult(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(SaveFaults, WithoutAFaultTheNewGainsAreSaved) {
    TempDir dir;
    AddOnImage image;
    ASSERT_TRUE(PrepareSave(image, dir.Path()));
    ArmSaveFault(dir.Path(), {SaveStep::None, FaultAction::Trace});
    ASSERT_EQ(image.Unload(), B_OK);
    DisarmSaveFault();
    EXPECT_EQ(Contents(dir.Path()), kNew);
    EXPECT_EQ(TemporaryFiles(dir.Path()), 0u);
}

// Every call of the save failing in turn, a write also after each number of bytes.
TEST(SaveFaults, AFailingCallLeavesTheOldFile) {
    std::vector<SaveFault> faults;
    for (size_t bytes = 0; bytes < kSettingsFileLength; bytes++)
        faults.push_back({SaveStep::Write, FaultAction::Fail, bytes});
    for (SaveStep step : {SaveStep::Flush, SaveStep::Sync, SaveStep::Close, SaveStep::Rename})
        faults.push_back({step, FaultAction::Fail, 0});
    for (const SaveFault& fault : faults) {
        SCOPED_TRACE(std::string(StepName(fault.step)) + " fails after " +
                     std::to_string(fault.shortBytes) + " bytes");
        TempDir dir;
        AddOnImage image;
        ASSERT_TRUE(PrepareSave(image, dir.Path()));
        ArmSaveFault(dir.Path(), fault);
        ASSERT_EQ(image.Unload(), B_OK);
        DisarmSaveFault();
        EXPECT_EQ(SaveFaultHits(), 1) << "the save no longer makes this call";
        EXPECT_EQ(Contents(dir.Path()), kOld);
        EXPECT_EQ(TemporaryFiles(dir.Path()), 0u);
    }
}

// A rename the folder refuses (as a sticky folder does over another user's file) is no
// failure of the disk: the file, which may be written, is rewritten in place.
TEST(SaveFaults, ARenameRefusedForWantOfRightsRewritesTheFileInPlace) {
    for (int error : {EPERM, EACCES}) {
        SCOPED_TRACE(std::strerror(error));
        TempDir dir;
        AddOnImage image;
        ASSERT_TRUE(PrepareSave(image, dir.Path()));
        ArmSaveFault(dir.Path(), {SaveStep::Rename, FaultAction::Fail, 0, error});
        ASSERT_EQ(image.Unload(), B_OK);
        DisarmSaveFault();
        EXPECT_EQ(SaveFaultHits(), 1);
        EXPECT_EQ(Contents(dir.Path()), kNew);
        EXPECT_EQ(TemporaryFiles(dir.Path()), 0u);
    }
}

// The process dies at each point of the save: before the new file is renamed into
// place the old file stands, from then on the new one, and never anything between.
TEST(SaveFaults, AKillAtAnyStepLeavesTheOldOrTheNewFile) {
    struct Point {
        SaveStep step;
        FaultAction action;
        bool saved; // the new file is in place afterwards
    };
    const Point points[] = {
        {SaveStep::Write, FaultAction::KillBefore, false},
        {SaveStep::Write, FaultAction::KillAfter, false},
        {SaveStep::Flush, FaultAction::KillAfter, false},
        {SaveStep::Sync, FaultAction::KillAfter, false},
        {SaveStep::Close, FaultAction::KillAfter, false},
        {SaveStep::Rename, FaultAction::KillBefore, false},
        {SaveStep::Rename, FaultAction::KillAfter, true},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(std::string(point.action == FaultAction::KillBefore ? "before " : "after ") +
                     StepName(point.step));
        TempDir dir;
        int status = RunInChild([&] {
            AddOnImage image;
            if (!PrepareSave(image, dir.Path()))
                return 1;
            ArmSaveFault(dir.Path(), {point.step, point.action, 0});
            image.Unload();
            return 2; // not killed: the save did not reach the step
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "child ended with " << ChildResult(status);
        EXPECT_EQ(Contents(dir.Path()), point.saved ? kNew : kOld);

        // Whatever was left over, the next run loads and saves normally.
        AddOnImage next;
        ASSERT_TRUE(PrepareSave(next, dir.Path()));
        ASSERT_EQ(next.Unload(), B_OK);
        EXPECT_EQ(Contents(dir.Path()), kNew);
    }
}

// Children saving over and over, killed at random moments.
TEST(SaveFaults, KillsAtRandomMomentsNeverLeaveAShortFile) {
    constexpr int kKills = 500;
    TempDir dir;
    auto* progress = static_cast<volatile int*>(
        mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(progress, MAP_FAILED);
    ASSERT_TRUE(WriteAtomically(SettingsPath(dir.Path()), kOld));
    std::mt19937 rng(20261222);
    std::map<std::string, int> landed; // the save step each kill came after
    for (int kill = 0; kill < kKills; kill++) {
        *progress = -1;
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int round = 0; round < 100000; round++) {
                *progress = static_cast<int>(SaveStep::None);
                AddOnImage image;
                if (!PrepareSave(image, dir.Path()))
                    _exit(1);
                ArmSaveFault(dir.Path(), {SaveStep::None, FaultAction::Trace}, progress);
                image.Unload();
                DisarmSaveFault();
            }
            _exit(0);
        }
        // Wait until the child is in its loop, then let it run for a random while.
        for (int spin = 0; spin < 100000 && *progress < 0; spin++)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << ChildResult(status);
        landed[*progress < 0    ? "start-up"
               : *progress == 0 ? "outside-a-save"
                                : StepName(static_cast<SaveStep>(*progress))]++;

        std::vector<unsigned char> bytes = Contents(dir.Path());
        ASSERT_TRUE(bytes == kOld || bytes == kNew)
            << "kill " << kill << ": " << bytes.size() << " bytes";
    }
    munmap(const_cast<int*>(progress), sizeof(int));
    std::string where;
    for (const auto& [step, count] : landed)
        where += step + "=" + std::to_string(count) + " ";
    RecordProperty("kills_after_step", where);
    std::printf("kills by the last save step reached: %s\n", where.c_str());
}

// A folder the save cannot create files in: as root (who may write anywhere) a
// read-only bind mount in a private mount table, otherwise permissions on the folder
// and the file.
TEST(SaveFaults, AReadOnlyFolderKeepsTheOldFile) {
    TempDir dir;
    int status = RunInChild([&] {
        AddOnImage image;
        if (!PrepareSave(image, dir.Path()))
            return 1;
        const char* folder = dir.Path().c_str();
        if (geteuid() == 0) {
            if (!PrivateMounts() || mount(folder, folder, nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return kCannotMount;
        } else if (chmod(SettingsPath(dir.Path()).c_str(), 0444) != 0 || chmod(folder, 0555) != 0) {
            return 3; // (a file the user may write would be rewritten in place)
        }
        image.Unload();
        return kPassed;
    });
    chmod(dir.Path().c_str(), 0755);
    if (ChildResult(status) == kCannotMount)
        GTEST_SKIP() << "no mount rights for a read-only folder";
    ASSERT_EQ(ChildResult(status), kPassed);
    EXPECT_EQ(Contents(dir.Path()), kOld);
    EXPECT_EQ(TemporaryFiles(dir.Path()), 0u);
}

// A really full disk: a small memory file system over the folder, filled up with data
// (no room for the new bytes) or with files (no room for a new file).
TEST(SaveFaults, AFullDiskKeepsTheOldFile) {
    for (bool inodes : {false, true}) {
        SCOPED_TRACE(inodes ? "no inodes left" : "no blocks left");
        TempDir dir;
        int status = RunInChild([&] {
            const char* folder = dir.Path().c_str();
            if (geteuid() != 0 || !PrivateMounts() ||
                mount("tmpfs", folder, "tmpfs", 0, inodes ? "size=1m,nr_inodes=16" : "size=64k") !=
                    0)
                return kCannotMount;
            AddOnImage image;
            if (!PrepareSave(image, dir.Path()))
                return 1;
            for (int n = 0;; n++) {
                std::string filler = dir.File("filler" + std::to_string(inodes ? n : 0));
                int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                if (fd < 0)
                    break; // no inode left
                static const char block[4096] = {};
                bool full = !inodes && write(fd, block, sizeof block) < 0 && errno == ENOSPC;
                close(fd);
                if (full || n > 100000)
                    break;
            }
            image.Unload();
            std::vector<unsigned char> bytes;
            if (!ReadFileBytes(SettingsPath(dir.Path()), bytes) || bytes != kOld)
                return 4;
            for (const auto& name : ListFolder(dir.Path()))
                if (name.rfind(kSettingsFile, 0) == 0 && name != kSettingsFile)
                    return 5; // a temporary file was left
            return kPassed;
        });
        if (ChildResult(status) == kCannotMount)
            GTEST_SKIP() << "cannot mount a memory file system (needs root)";
        EXPECT_EQ(ChildResult(status), kPassed)
            << "4: the file changed, 5: a temporary file was left";
    }
}

TEST(SaveFaults, AFolderRemovedOrReplacedBeforeUnloadIsNotRecreated) {
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by a file" : "removed");
        TempDir dir;
        std::string folder = dir.File("settings");
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        AddOnImage image;
        ASSERT_TRUE(PrepareSave(image, folder));
        std::filesystem::remove_all(folder);
        if (replaced)
            WriteFileBytes(folder, {'x'});
        ASSERT_EQ(image.Unload(), B_OK);
        std::vector<unsigned char> bytes;
        EXPECT_EQ(ReadFileBytes(folder, bytes), replaced);
        if (replaced) {
            EXPECT_EQ(bytes, std::vector<unsigned char>{'x'});
        }
        EXPECT_EQ(ListFolder(dir.Path()),
                  replaced ? std::vector<std::string>{"settings"} : std::vector<std::string>{});
    }
}

// The host may free or reuse its folder string once NewPlugin has returned.
TEST(SaveFaults, TheHostsFolderStringMayGoAfterConstruction) {
    TempDir dir;
    AddOnImage image;
    ASSERT_TRUE(WriteAtomically(SettingsPath(dir.Path()), kNew));
    auto* folder = new std::string(dir.Path());
    delete image.NewPlugin(folder->c_str());
    folder->assign(folder->size(), 'x');
    delete folder;
    ASSERT_TRUE(WriteAtomically(SettingsPath(dir.Path()), kOld));
    ASSERT_EQ(image.Unload(), B_OK);
    EXPECT_EQ(Contents(dir.Path()), kNew);
}

namespace {

constexpr const char* kDefaultFolder = "/boot/home/config/settings/Quorin";

// The default settings folder on a memory file system over /boot, seen only by this
// process (a child, in its own mount table).
bool MountDefaultFolder() {
    std::error_code error;
    return geteuid() == 0 && PrivateMounts() &&
           mount("tmpfs", "/boot", "tmpfs", 0, "size=1m,mode=0755") == 0 &&
           std::filesystem::create_directories(kDefaultFolder, error) && !error;
}

} // namespace

// An image loaded and unloaded without any plug-in object never learned a folder: its
// ten zero gains must not replace the file in the default folder, nor create one.
TEST(SaveFaults, AnImageThatMadeNoPluginObjectSavesNothingAtUnload) {
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "a settings file" : "no settings file");
        int status = RunInChild([&] {
            if (!MountDefaultFolder())
                return kCannotMount;
            if (present && !WriteAtomically(SettingsPath(kDefaultFolder), kOld))
                return 1;
            AddOnImage image;
            if (!image.Loaded() || image.Unload() != B_OK)
                return 2;
            std::vector<unsigned char> bytes;
            bool exists = ReadFileBytes(SettingsPath(kDefaultFolder), bytes);
            if (exists != present || (present && bytes != kOld))
                return 4;
            return ListFolder(kDefaultFolder).size() == (present ? 1u : 0u) ? kPassed : 5;
        });
        if (ChildResult(status) == kCannotMount)
            GTEST_SKIP() << "cannot mount a memory file system over /boot (needs root)";
        EXPECT_EQ(ChildResult(status), kPassed)
            << "4: the unload wrote the settings file, 5: it left another file";
    }
}

// A host that passes no folder: the plug-in object reads the file in the default folder,
// and the unload saves there.
TEST(SaveFaults, WithoutAFolderTheDefaultFolderIsReadAndSaved) {
    int status = RunInChild([&] {
        if (!MountDefaultFolder())
            return kCannotMount;
        if (!WriteAtomically(SettingsPath(kDefaultFolder), kNew))
            return 1;
        AddOnImage image;
        DSPPlugin* plugin = image.NewPlugin(nullptr);
        if (!plugin)
            return 2;
        delete plugin;
        // Older bytes in the file, so that only a save of the gains read brings kNew back.
        if (!WriteAtomically(SettingsPath(kDefaultFolder), kOld) || image.Unload() != B_OK)
            return 3;
        std::vector<unsigned char> bytes;
        if (!ReadFileBytes(SettingsPath(kDefaultFolder), bytes) || bytes != kNew)
            return 4;
        return ListFolder(kDefaultFolder).size() == 1u ? kPassed : 5;
    });
    if (ChildResult(status) == kCannotMount)
        GTEST_SKIP() << "cannot mount a memory file system over /boot (needs root)";
    EXPECT_EQ(ChildResult(status), kPassed)
        << "4: the default folder's file was not read or not saved, 5: another file was left";
}
