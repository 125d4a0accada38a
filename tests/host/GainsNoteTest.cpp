// The note a running panel leaves in the settings folder, as other users and other
// commands meet it: only this user's own note counts, nobody else can hold it, and the
// commands that only read the gains say that a panel's changes are not saved yet. And
// the scratch settings folders that killed runs leave behind are removed.

#include "AsUser.h"
#include "GainsLock.h"
#include "HostFixture.h"

#include <fcntl.h>
#include <grp.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace {

const char kNote[] = ".eqhost-in-use";

std::vector<unsigned char> GainsBytes(const std::string& folder) {
    std::vector<unsigned char> bytes;
    ReadFileBytes(folder + "/DSPPlugin_Equalizer.preferences", bytes);
    return bytes;
}

// Another user holding a lock on a file, as long as the object lives.
class LockHeldBy {
public:
    LockHeldBy(uid_t uid, const std::string& path, int how) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        fflush(nullptr);
        child = fork();
        if (child == 0) {
            close(ready[0]);
            close(release[1]);
            bool ok = setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 &&
                      setresuid(uid, uid, uid) == 0;
            int fd = ok ? open(path.c_str(), O_RDONLY) : -1;
            char held = fd >= 0 && flock(fd, how | LOCK_NB) == 0 ? 'y' : 'n';
            if (write(ready[1], &held, 1) != 1)
                _exit(1);
            char ignored;
            while (read(release[0], &ignored, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        releaseFd = release[1];
        char held = 'n';
        locked = read(ready[0], &held, 1) == 1 && held == 'y';
        close(ready[0]);
    }
    ~LockHeldBy() {
        if (releaseFd >= 0)
            close(releaseFd);
        if (child > 0)
            waitpid(child, nullptr, 0);
    }
    bool locked = false;

private:
    pid_t child = -1;
    int releaseFd = -1;
};

} // namespace

// Before, the note was made 0644: another user could open it and hold its lock for
// good, and every change of the user's was refused naming a process long gone; with a
// shared lock the user's own panel then left no note at all.
TEST_F(HostTest, ANoteThatAnotherUserCouldLockOrOwnsCountsForNothing) {
    if (!CanActAsOtherUsers())
        GTEST_SKIP() << "needs root, to act as another user";
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Settings().c_str(), 0755), 0);
    std::string note = Settings() + "/" + kNote;
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        int lock;
    };
    const Case cases[] = {
        {"a note of the user's that others may open, locked by another", 0644, 0, LOCK_EX},
        {"a note of the user's that others may open, shared by another", 0644, 0, LOCK_SH},
        {"another user's note, locked by them", 0600, kNobody, LOCK_EX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteGainsFile(Settings(), {});
        WriteFileBytes(note, {'e', 'q', 'h', 'o', 's', 't', ' ', 'p', 'a', 'n', 'e', 'l', '\n'});
        ASSERT_EQ(chmod(note.c_str(), c.mode), 0);
        ASSERT_EQ(chown(note.c_str(), c.owner, c.owner), 0);
        LockHeldBy other(kNobody, note, c.lock);
        ASSERT_TRUE(other.locked);

        RunResult set = Host({"gains", "set", "1k=5"});
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(GainsBytes(Settings())[5], 5);

        // The user's own panel marks the folder all the same.
        GainsInUse inUse(Settings(), "eqhost panel");
        RunResult refused = Host({"gains", "set", "1k=6"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("in use by eqhost panel (process " + std::to_string(getpid())),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(GainsBytes(Settings())[5], 5);
    }
}

TEST_F(HostTest, ThePanelsNoteIsTheUsersAloneAndNobodyElseCanOpenIt) {
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Settings().c_str(), 0755), 0);
    mode_t mask = umask(0); // the note must not rely on the umask
    GainsInUse inUse(Settings(), "eqhost panel");
    umask(mask);
    std::string note = Settings() + "/" + kNote;
    struct stat st;
    ASSERT_EQ(lstat(note.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    if (CanActAsOtherUsers()) {
        EXPECT_TRUE(RunAsUser(kNobody, [&] { return open(note.c_str(), O_RDONLY) < 0; }))
            << "another user opened the note";
    }
}

// A panel's changes are saved only when it closes: gains and process say that they
// use the gains saved before.
TEST_F(HostTest, GainsAndProcessSayThatAPanelHasChangesNotYetSaved) {
    WriteGainsFile(Settings(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    WriteAudio(File("in.wav"),
               Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(500, 1)});
    std::string said = "eqhost panel (process " + std::to_string(getpid()) + ") has " + Settings() +
                       " open: changes made on its panel are saved only when it closes";
    {
        GainsInUse inUse(Settings(), "eqhost panel");
        for (std::vector<std::string> args : {std::vector<std::string>{"gains"},
                                              {"process", File("in.wav"), "-o", File("out.wav")},
                                              {"response"}}) {
            SCOPED_TRACE(args[0]);
            RunResult run = Host(args);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
        }
    }
    RunResult closed = Host({"gains"});
    EXPECT_EQ(closed.err, "");
}

// A run killed with SIGKILL cannot remove its scratch settings folder; the next run
// removes it, and only such folders: the user's own, not links, whose run is gone.
TEST_F(HostTest, ScratchSettingsFoldersOfKilledRunsAreRemovedAndNoOthers) {
    std::string tmp = File("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
    WriteAudio(File("in.wav"),
               Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(500, 1)});
    WriteAudio(File("long.wav"),
               Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(44100 * 60, 2)});
    RunOptions options;
    options.env = {{"TMPDIR", tmp}};

    // One killed for real, while its scratch folder is there.
    pid_t killed = StartHost({"process", File("long.wav"), "-o", File("out-long.wav"),
                              "--settings-dir", Settings(), "-j", "1"},
                             options);
    WaitForEntry(tmp, "eqhost-settings-");
    kill(killed, SIGKILL); // (had it ended first, it left nothing to remove)
    WaitHost(killed);

    // One left by a run of an older eqhost (no lock), with a file in it.
    ASSERT_EQ(mkdir((tmp + "/eqhost-settings-old001").c_str(), 0700), 0);
    WriteFileBytes(tmp + "/eqhost-settings-old001/DSPPlugin_Equalizer.preferences", {1});
    // One in use (its lock held).
    std::string held = tmp + "/eqhost-settings-held01";
    ASSERT_EQ(mkdir(held.c_str(), 0700), 0);
    int heldFd = open(held.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(heldFd, 0);
    ASSERT_EQ(flock(heldFd, LOCK_EX), 0);
    // A link by that name, to a folder with a file in it.
    ASSERT_EQ(mkdir(File("keep").c_str(), 0755), 0);
    WriteFileBytes(File("keep/file"), {1});
    ASSERT_EQ(symlink(File("keep").c_str(), (tmp + "/eqhost-settings-link01").c_str()), 0);
    // Another user's.
    std::vector<std::string> kept = {"eqhost-settings-held01", "eqhost-settings-link01",
                                     "other-folder"};
    ASSERT_EQ(mkdir((tmp + "/other-folder").c_str(), 0700), 0);
    if (CanActAsOtherUsers()) {
        ASSERT_EQ(mkdir((tmp + "/eqhost-settings-other1").c_str(), 0700), 0);
        ASSERT_EQ(chown((tmp + "/eqhost-settings-other1").c_str(), kNobody, kNobody), 0);
        kept.push_back("eqhost-settings-other1");
    }
    std::sort(kept.begin(), kept.end());

    std::vector<std::string> args = {"process",       File("in.wav"),   "-o",
                                     File("out.wav"), "--settings-dir", Settings()};
    RunResult run = RunHost(args, options);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> left = ListFolder(tmp);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kept);
    EXPECT_TRUE(FileExists(File("keep/file")));
    close(heldFd);
}
