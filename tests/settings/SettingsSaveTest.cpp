// Where and how the store's save writes: through a symbolic link to its file, with the
// mode a new file of the user's gets, and in place where the folder takes no new file.

#include "Preferences.h"

#include "SaveRound.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::vector<unsigned char> kOld(12, 9);

struct LinkCase {
    const char* what;
    // Makes the link at path; returns the file that is to receive the bytes.
    std::function<std::string(const TempDir& dir, const std::string& path)> make;
};

std::string Make(const std::string& target, const std::string& link) {
    EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    return target;
}

} // namespace

TEST(SettingsSave, ALinkStaysAndTheFileItNamesReceivesTheBytes) {
    const LinkCase cases[] = {
        {"absolute link",
         [](const TempDir& dir, const std::string& path) {
             WriteFileBytes(dir.File("real"), kOld);
             return Make(dir.File("real"), path);
         }},
        {"relative link into another folder",
         [](const TempDir& dir, const std::string& path) {
             WriteFileBytes(dir.File("real"), kOld);
             Make("../real", path);
             return dir.File("real");
         }},
        {"link to a link",
         [](const TempDir& dir, const std::string& path) {
             WriteFileBytes(dir.File("real"), kOld);
             Make("real", dir.File("middle"));
             Make("../middle", path);
             return dir.File("real");
         }},
        {"link to a file not made yet, in a folder that exists",
         [](const TempDir& dir, const std::string& path) { return Make(dir.File("new"), path); }},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string folder = dir.File("settings");
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        std::string path = folder + "/" + kFile;
        std::string target = c.make(dir, path);
        std::string link = LinkTarget(path);
        bool existed = FileExists(target);
        if (existed) {
            ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        }

        LoadChangeAndSave(folder);

        EXPECT_EQ(LinkTarget(path), link) << "the link was replaced";
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(ReadFileBytes(target, bytes));
        std::vector<unsigned char> expected = kSaved;
        if (!existed)
            std::fill(expected.begin() + 1, expected.end(), 0);
        EXPECT_EQ(bytes, expected);
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        if (existed) {
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
        EXPECT_EQ(ListFolder(folder), std::vector<std::string>{kFile});
        std::string base = target.substr(target.rfind('/') + 1) + ".";
        for (const auto& name : ListFolder(dir.Path()))
            EXPECT_NE(name.rfind(base, 0), 0u) << "a temporary file was left: " << name;
    }
}

TEST(SettingsSave, ANewFileGetsWhatTheUmaskLeavesOf0666) {
    for (auto [mask, mode] :
         {std::pair<mode_t, mode_t>{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        TempDir dir;
        mode_t before = umask(mask);
        {
            Preferences prefs;
            prefs.Init(dir.Path().c_str());
        }
        umask(before);
        struct stat st;
        ASSERT_EQ(stat(dir.File(kFile).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

// The user may write the file but not its folder, so no temporary file can be made
// there: the save rewrites the file itself, which keeps its mode and owner. As root (who
// may write any folder) the save runs again in this program as the user nobody.
TEST(SettingsSave, AWritableFileInAFolderThatTakesNoNewFileIsRewrittenInPlace) {
    if (const char* folder = std::getenv("EQ_SAVE_AS_USER_FOLDER")) {
        LoadChangeAndSave(folder); // the run as nobody
        return;
    }
    TempDir dir;
    std::string folder = dir.File("settings");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string path = folder + "/" + kFile;
    WriteFileBytes(path, kOld);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    constexpr uid_t kNobody = 65534;
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        // nobody runs a copy of this program (and the platform library beside it) in
        // the scratch folder: the build folder may lie where only its owner can go.
        char built[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", built, sizeof built - 1);
        ASSERT_GT(length, 0);
        built[length] = '\0';
        std::filesystem::path program(built);
        std::string bin = dir.File("bin");
        ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
        for (const auto& file : {program, program.parent_path() / "libplatform.so"}) {
            std::error_code error;
            if (std::filesystem::exists(file))
                std::filesystem::copy_file(file, bin / file.filename(), error);
            ASSERT_FALSE(error) << "cannot copy " << file << ": " << error.message();
        }
        std::string self = (bin / program.filename()).string();
        std::string filter = std::string("--gtest_filter=") +
                             ::testing::UnitTest::GetInstance()->current_test_suite()->name() +
                             "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("EQ_SAVE_AS_USER_FOLDER", folder.c_str(), 1);
            if (chdir("/") != 0)
                _exit(126);
            execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                   self.c_str(), filter.c_str(), "--gtest_brief=1", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the run as nobody failed (status " << status << ")";
    } else {
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        LoadChangeAndSave(folder);
        chmod(folder.c_str(), 0755);
    }

    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, kSaved);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, kNobody);
    }
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{kFile});
}
