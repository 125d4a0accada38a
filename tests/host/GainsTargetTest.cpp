// Where eqhost gains writes the settings file when it is a link or lies in a folder of
// someone else's: saved wherever a plain write would work, never through a link that
// whoever may change the folder planted, never over a device, a FIFO or a folder.

#include "AsUser.h"
#include "HostFixture.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <functional>

namespace {

const std::vector<unsigned char> kOld{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const std::vector<unsigned char> kSet{1, 2, 3, 4, 5, 50, 7, 8, 9, 10}; // after 1k=50

std::string GainsFile(const std::string& folder) {
    return folder + "/DSPPlugin_Equalizer.preferences";
}

} // namespace

// A 0666 file of another user's in a sticky folder: the rename over it is refused, the
// file itself may be written.
TEST_F(HostTest, GainsSetWritesInPlaceWhereTheRenameWouldBeRefused) {
    if (!CanActAsOtherUsers())
        GTEST_SKIP() << "needs root, to make a file of another user's";
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Settings().c_str(), 01777), 0);
    std::string file = GainsFile(Settings());
    WriteFileBytes(file, kOld);
    ASSERT_EQ(chown(file.c_str(), kSecondUser, kSecondUser), 0);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    RunOptions options;
    options.asOtherUser = true; // kOtherUser, not the file's owner
    RunResult run = RunHost({"gains", "set", "1k=50", "--settings-dir", Settings()}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FileBytesOrNone(file), kSet);
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kSecondUser);
    EXPECT_EQ(ListFolder(Settings()).size(), 1u) << "a temporary file was left";
}

TEST_F(HostTest, GainsSetThroughALinkToAFileWithTheLongestNameIsSaved) {
    long limit = pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    std::string target = dir.File(std::string(limit > 0 ? limit : NAME_MAX, 'g'));
    WriteFileBytes(target, kOld);
    ASSERT_EQ(symlink(target.c_str(), GainsFile(Settings()).c_str()), 0);
    RunResult run = Host({"gains", "set", "1k=50"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FileBytesOrNone(target), kSet);
    EXPECT_EQ(LinkTarget(GainsFile(Settings())), target);
    EXPECT_EQ(ListFolder(dir.Path()).size(), 2u) << "a temporary file was left";
}

// A link to what cannot hold the gains is refused with a message and left as it is, and
// so is what it points to.
TEST_F(HostTest, GainsWrittenThroughALinkToWhatCannotHoldThemAreRefused) {
    struct Case {
        const char* what;
        std::function<std::string()> make; // the link's target; empty: case not possible
    };
    const Case cases[] = {
        {"a dangling link into a folder that does not exist",
         [&] { return dir.File("gone/file"); }},
        {"a link to a folder",
         [&] {
             EXPECT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
             return dir.File("folder");
         }},
        {"a link to a FIFO",
         [&] {
             EXPECT_EQ(mkfifo(dir.File("fifo").c_str(), 0666), 0);
             return dir.File("fifo");
         }},
        {"a link to a device",
         [&] {
             // A node of its own (the null device's numbers), which only root may make.
             if (mknod(dir.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                 return std::string();
             return dir.File("null");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string link = GainsFile(Settings());
        unlink(link.c_str());
        std::string target = c.make();
        if (target.empty())
            continue;
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        struct stat was {};
        bool existed = lstat(target.c_str(), &was) == 0;
        for (std::vector<std::string> args :
             {std::vector<std::string>{"gains", "reset"}, {"gains", "preset", "bass"}}) {
            RunResult run = Host(args);
            EXPECT_EQ(run.status, 1) << args[1];
            EXPECT_NE(run.err.find(link), std::string::npos) << run.err;
            EXPECT_EQ(LinkTarget(link), target) << "the link was replaced";
            struct stat now {};
            EXPECT_EQ(lstat(target.c_str(), &now) == 0, existed);
            EXPECT_EQ(now.st_mode & S_IFMT, was.st_mode & S_IFMT) << "the target was replaced";
            EXPECT_EQ(ListFolder(Settings()).size(), 1u);
        }
    }
}

// The folder's owner points the settings file at a file of root's: root's gains set
// does not overwrite it, and gains does not show its bytes as gains. A link of root's
// own there is followed.
TEST_F(HostTest, ALinkPlantedInAFolderOfAnotherUsersIsNotFollowed) {
    if (!CanActAsOtherUsers())
        GTEST_SKIP() << "needs root, to give the folder and the link to another user";
    std::string victim = File("victim");
    const std::vector<unsigned char> secret{'s', 'e', 'c', 'r', 'e', 't', '!', '!', '!', '!'};
    WriteFileBytes(victim, secret);
    std::string link = GainsFile(Settings());
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(Settings().c_str(), kNobody, kNobody), 0);

    for (std::vector<std::string> args :
         {std::vector<std::string>{"gains", "set", "1k=50"}, {"gains", "reset"}, {"gains"}}) {
        SCOPED_TRACE(args.back());
        RunResult run = Host(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(link + ": the symbolic link"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("not followed"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find(" 115 "), std::string::npos) << "'s' shown as a gain: " << run.out;
        EXPECT_EQ(FileBytesOrNone(victim), secret);
        EXPECT_EQ(LinkTarget(link), victim);
    }

    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0); // root's own link
    RunResult run = Host({"gains", "preset", "flat"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FileBytesOrNone(victim), std::vector<unsigned char>(10, 0));
}

TEST_F(HostTest, GainsShowMakesNoFolderAndARelativeXdgConfigHomeIsIgnored) {
    RunResult shown =
        RunHost({"gains"}, {{"XDG_CONFIG_HOME", File("xdg")}, {"HOME", File("home")}});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find(File("xdg/eqhost/DSPPlugin_Equalizer.preferences") + " (no file yet"),
              std::string::npos)
        << shown.out;
    EXPECT_FALSE(FileExists(File("xdg"))) << "gains made the folder";

    ASSERT_EQ(mkdir(File("cwd").c_str(), 0755), 0);
    std::string command = "cd " + File("cwd") +
                          " && XDG_CONFIG_HOME=relative HOME=" + File("home") + " " + EQHOST_PATH +
                          " gains set 2k=-5 >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ListFolder(File("cwd")), std::vector<std::string>{}) << "relative folder used";
    EXPECT_EQ(
        FileBytesOrNone(File("home/.config/eqhost/DSPPlugin_Equalizer.preferences")),
        (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, static_cast<unsigned char>(-5), 0, 0, 0}));
}
