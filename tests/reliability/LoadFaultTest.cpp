// Settings "files" that are not regular files, through the image: loading must neither
// hang nor fail, the gains are 0, and the save at unload leaves ten bytes or, where a
// folder stands in the way or a link leads to what cannot be written, what was there.

#include "AddOnHost.h"
#include "EqualizerBands.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace {

// The three frames (32767, -32768), (16384, -1), (0, 0) with all gains 0.
const int16_t kZeroGainOutput[6] = {29258, -29259, 28440, -13812, 2861, 4044};

struct BadFile {
    const char* what;
    std::function<bool(const std::string& path)> make;
    bool stays; // the save leaves it as it is
};

} // namespace

TEST(LoadFaults, ASettingsFileThatIsNoRegularFileLoadsAsZerosWithoutHanging) {
    const BadFile cases[] = {
        {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }, false},
        {"a link to a terminal",
         [](const std::string& p) { return symlink("/dev/tty", p.c_str()) == 0; }, true},
        {"a link to /dev/zero",
         [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; }, true},
        {"a dangling link into a folder that does not exist",
         [](const std::string& p) { return symlink("/nonexistent/eq", p.c_str()) == 0; }, true},
        {"a folder", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }, true},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = SettingsPath(dir.Path());
        ASSERT_TRUE(c.make(path));
        struct stat was;
        ASSERT_EQ(lstat(path.c_str(), &was), 0);
        int status = RunInChild([&] {
            alarm(20); // a hang ends the child instead of the test run
            AddOnImage image;
            DSPPlugin* plugin = image.NewPlugin(dir.Path().c_str());
            if (!plugin || !plugin->Init(44100, 2, false))
                return 1;
            int16_t frames[6] = {32767, -32768, 16384, -1, 0, 0};
            plugin->Process(reinterpret_cast<char*>(frames), sizeof frames);
            delete plugin;
            if (std::memcmp(frames, kZeroGainOutput, sizeof frames) != 0)
                return 2;
            return image.Unload() == B_OK ? 0 : 3;
        });
        ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed (signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no plug-in, 2: gains not 0, 3: unload failed";

        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        if (c.stays) {
            EXPECT_EQ(st.st_mode & S_IFMT, was.st_mode & S_IFMT);
        } else {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            std::vector<unsigned char> bytes;
            ASSERT_TRUE(ReadFileBytes(path, bytes));
            EXPECT_EQ(bytes, std::vector<unsigned char>(kSettingsFileLength, 0));
        }
        EXPECT_EQ(ListFolder(dir.Path()).size(), 1u) << "a temporary file was left";
    }
}

TEST(LoadFaults, AHugeFileGivesItsFirstTenBytes) {
    TempDir dir;
    std::vector<unsigned char> big(4 << 20, 0x7f);
    for (int i = 0; i < kBandCount; i++)
        big[i] = 0;
    WriteFileBytes(SettingsPath(dir.Path()), big);
    AddOnImage image;
    DSPPlugin* plugin = image.NewPlugin(dir.Path().c_str());
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->Init(44100, 2, false));
    int16_t frames[6] = {32767, -32768, 16384, -1, 0, 0};
    plugin->Process(reinterpret_cast<char*>(frames), sizeof frames);
    delete plugin;
    EXPECT_EQ(std::memcmp(frames, kZeroGainOutput, sizeof frames), 0);
    ASSERT_EQ(image.Unload(), B_OK);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(SettingsPath(dir.Path()), bytes));
    EXPECT_EQ(bytes, std::vector<unsigned char>(kSettingsFileLength, 0));
}
