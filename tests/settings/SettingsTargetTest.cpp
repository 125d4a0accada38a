// What the store's save does where the usual temporary file and rename cannot work, and
// which symbolic links it follows: where a plain write would work the gains are saved;
// what a plain write could not open is left as it is; and a link planted by someone who
// may change the folder is not followed, neither to read nor to write.

#include "AsUser.h"
#include "SaveRound.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::vector<unsigned char> kOld(10, 9);

} // namespace

// A 0666 file of another user's in a sticky folder: the folder refuses the rename over
// it, but the file may be written, as a plain write would.
TEST(SettingsTarget, AWritableFileThatMayNotBeReplacedIsRewrittenInPlace) {
    if (!CanActAsOtherUsers())
        GTEST_SKIP() << "needs root, to make a file of another user's";
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    std::string folder = dir.File("shared");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    std::string path = folder + "/" + kFile;
    WriteFileBytes(path, kOld);
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);

    EXPECT_TRUE(RunAsUser(kSecondUser, [&] { return LoadChangeAndSave(folder); }));

    EXPECT_EQ(FileBytesOrNone(path), kSaved);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{kFile});
}

// The file a link names has a name as long as the folder allows: the temporary file
// beside it takes a shorter one.
TEST(SettingsTarget, ALinkToAFileWithTheLongestNameIsSaved) {
    TempDir dir;
    std::string folder = dir.File("settings");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    long limit = pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    for (size_t length : {size_t{250}, static_cast<size_t>(limit > 0 ? limit : NAME_MAX)}) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        std::string target = dir.File(std::string(length, 'g'));
        WriteFileBytes(target, kOld);
        std::string path = folder + "/" + kFile;
        unlink(path.c_str());
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);

        EXPECT_TRUE(LoadChangeAndSave(folder));

        EXPECT_EQ(FileBytesOrNone(target), kSaved);
        EXPECT_EQ(LinkTarget(path), target);
        EXPECT_EQ(ListFolder(dir.Path()).size(), 2u) << "a temporary file was left";
        unlink(target.c_str());
    }
}

// Where a plain write could not open the file, nothing is written and the link stays.
TEST(SettingsTarget, ALinkToWhatCannotBeWrittenIsLeftAsItIs) {
    struct Case {
        const char* what;
        std::function<std::string(const TempDir&)> make; // returns the link's target
    };
    const Case cases[] = {
        {"a dangling link into a folder that does not exist",
         [](const TempDir& dir) { return dir.File("gone/file"); }},
        {"a link to a folder",
         [](const TempDir& dir) {
             EXPECT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
             return dir.File("folder");
         }},
        {"a link to a FIFO",
         [](const TempDir& dir) {
             EXPECT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
             return dir.File("fifo");
         }},
        {"a link to a device", [](const TempDir&) { return std::string("/dev/null"); }},
        {"a link to itself",
         [](const TempDir& dir) { return dir.File(std::string("settings/") + kFile); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string folder = dir.File("settings");
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        std::string path = folder + "/" + kFile;
        std::string target = c.make(dir);
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        std::vector<std::string> before = ListFolder(dir.Path());
        struct stat was {};
        bool existed = stat(target.c_str(), &was) == 0;

        LoadChangeAndSave(folder);

        EXPECT_EQ(LinkTarget(path), target) << "the link was replaced";
        EXPECT_EQ(ListFolder(folder), std::vector<std::string>{kFile});
        EXPECT_EQ(ListFolder(dir.Path()), before);
        struct stat now {};
        EXPECT_EQ(stat(target.c_str(), &now) == 0, existed);
        if (existed) {
            EXPECT_EQ(now.st_mode & S_IFMT, was.st_mode & S_IFMT);
        }
    }
}

// Who may have planted the link decides whether it is followed: in a folder that others
// may change, only the user's own links (and root's in a folder of root's) are.
TEST(SettingsTarget, ALinkPlantedByWhoeverMayChangeTheFolderIsNotFollowed) {
    if (!CanActAsOtherUsers())
        GTEST_SKIP() << "needs root, to give folders and links to other users";
    struct Case {
        const char* what;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t linkOwner;
        uid_t saver;
        bool followed;
    };
    const Case cases[] = {
        {"another user's folder, their link", kNobody, 0755, kNobody, 0, false},
        {"another user's folder, their link, saved by a third", kNobody, 0755, kNobody, kSecondUser,
         false},
        {"another user's folder, the saver's own link", kNobody, 0755, kSecondUser, kSecondUser,
         true},
        {"the saver's folder, writable by all, another's link", kSecondUser, 0777, kNobody,
         kSecondUser, false},
        {"a sticky folder of root's, another user's link", 0, 01777, kNobody, kSecondUser, false},
        {"a sticky folder of root's, root's link", 0, 01777, 0, kSecondUser, true},
        {"the saver's own folder, a link root made", kSecondUser, 0755, 0, kSecondUser, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        // The file the link points at may be written by the saver: only the rule keeps
        // the save from it.
        std::string victim = dir.File("victim");
        WriteFileBytes(victim, kOld);
        ASSERT_EQ(chmod(victim.c_str(), 0666), 0);
        std::string folder = dir.File("settings");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::string path = folder + "/" + kFile;
        ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
        ASSERT_EQ(lchown(path.c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);

        bool loaded = false;
        if (c.saver == 0)
            loaded = LoadChangeAndSave(folder);
        else
            loaded = RunAsUser(c.saver, [&] { return LoadChangeAndSave(folder); });

        EXPECT_EQ(loaded, c.followed) << "the file behind the link was read";
        EXPECT_EQ(FileBytesOrNone(victim), c.followed ? kSaved : kOld);
        EXPECT_EQ(LinkTarget(path), victim) << "the link was replaced";
    }
}
