// process under a low limit on a user's processes (RLIMIT_NPROC, which counts
// threads): with more jobs asked for than threads can be made, the threads that could
// be started share the files, a note says so, and every file is processed. Root is
// not held to the limit, so eqhost runs as a user id of its own that nothing else on
// the machine uses (its count is then eqhost's alone).

#include "HostHarness.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

void GiveTo(const std::string& path, uid_t user) {
    EXPECT_EQ(chown(path.c_str(), user, user), 0) << path;
    for (const auto& entry : fs::recursive_directory_iterator(path))
        EXPECT_EQ(chown(entry.path().c_str(), user, user), 0) << entry.path();
}

} // namespace

TEST(HostThreadLimit, ProcessGoesOnWithTheThreadsItCouldStart) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run eqhost as a user of its own under the limit";
    // A user id in no passwd file, different for each test process.
    const uid_t user = 200000 + static_cast<uid_t>(getpid() % 100000);
    constexpr rlim_t kThreads = 4;
    constexpr int kFiles = 12;

    // eqhost, its platform library and the image, where that user can reach them.
    TempDir bin;
    fs::path eqhost(EQHOST_PATH);
    for (const fs::path& file : {eqhost, eqhost.parent_path() / "libplatform.so",
                                 fs::path(EQ_IMAGE_PATH), fs::path(EQ_HOST_LSAN_SUPPRESSIONS)})
        fs::copy_file(file, bin.File(file.filename()));
    ASSERT_EQ(chmod(bin.Path().c_str(), 0755), 0);

    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    std::string work = dir.File("work");
    fs::create_directories(work + "/settings");
    fs::create_directories(work + "/out");
    std::vector<std::string> args = {"/usr/bin/setpriv",
                                     "--reuid=" + std::to_string(user),
                                     "--regid=" + std::to_string(user),
                                     "--clear-groups",
                                     "--",
                                     bin.File(eqhost.filename()),
                                     "process"};
    for (int i = 0; i < kFiles; i++) {
        std::string input = work + "/in" + std::to_string(i) + ".wav";
        WriteAudio(input, Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                TestNoise(4410, static_cast<unsigned>(i))});
        args.push_back(input);
    }
    for (const char* arg : {"--output-dir", "OUT", "-j", "300", "--settings-dir", "SETTINGS"})
        args.emplace_back(arg);
    args[args.size() - 5] = work + "/out";
    args.back() = work + "/settings";
    GiveTo(work, user);

    std::string out = dir.File("stdout"), err = dir.File("stderr");
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        rlimit limit{kThreads, kThreads};
        int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (setrlimit(RLIMIT_NPROC, &limit) != 0 || outFd < 0 || errFd < 0 ||
            dup2(outFd, STDOUT_FILENO) < 0 || dup2(errFd, STDERR_FILENO) < 0)
            _exit(120);
        std::string lsan = "suppressions=" + bin.File("lsan.supp");
        setenv("LSAN_OPTIONS", lsan.c_str(), 1);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(121);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string printed = FileText(out), said = FileText(err);
    ASSERT_TRUE(WIFEXITED(status)) << "eqhost died of signal " << WTERMSIG(status) << ": " << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("threads could be started"), std::string::npos) << said;
    EXPECT_NE(printed.find(std::to_string(kFiles) + " files: " + std::to_string(kFiles) +
                           " processed, 0 skipped, 0 refused, 0 failed"),
              std::string::npos)
        << printed;
    // Every output whole, and nothing else left in the folder.
    std::vector<std::string> names = ListFolder(work + "/out");
    EXPECT_EQ(names.size(), static_cast<size_t>(kFiles));
    for (const std::string& name : names) {
        Audio back;
        EXPECT_TRUE(ReadAudio(work + "/out/" + name, back)) << name;
        EXPECT_EQ(back.samples.size(), 4410u * 2) << name;
    }
}
