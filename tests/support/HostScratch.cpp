/*
 * Prepares the folder one eqhost run works in and later turns what lies in its "sanitizer" folder
 * into test failures. MakeHostScratch comes first: CopyHostForOtherUser walks the "sanitizer" and
 * "cache" folders it made.
 */
#include "HostScratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kOtherId = 65534; // nobody

} // namespace

void MakeHostScratch(const TempDir& dir) {
    fs::create_directories(dir.File("settings"));
    fs::create_directories(dir.File("sanitizer"));
    fs::copy_file(EQ_HOST_TSAN_SUPPRESSIONS, dir.File("tsan.supp"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(EQ_HOST_LSAN_SUPPRESSIONS, dir.File("lsan.supp"),
                  fs::copy_options::overwrite_existing);
    fs::create_directories(dir.File("cache"));
}

std::string CopyHostForOtherUser(const TempDir& dir) {
    fs::path built = fs::path(EQHOST_PATH).parent_path();
    fs::create_directories(dir.File("bin"));
    for (const char* name : {"eqhost", "libplatform.so", "var_Aduvivode"})
        fs::copy_file(built / name, dir.File("bin") + "/" + name);
    // mkdtemp makes the folder with mode 0700, so without this the other user could not pass
    // through it to "bin".
    chmod(dir.Path().c_str(), 0755);
    for (const std::string& path : {dir.File("bin"), dir.File("sanitizer"), dir.File("cache")}) {
        // The iterator below yields only what lies under path, so the folder itself is given away
        // here.
        EXPECT_EQ(chown(path.c_str(), kOtherId, kOtherId), 0);
        for (const auto& entry : fs::recursive_directory_iterator(path))
            EXPECT_EQ(lchown(entry.path().c_str(), kOtherId, kOtherId), 0);
    }
    return dir.File("bin/eqhost");
}

void FailOnSanitizerReports(const TempDir& dir) {
    std::error_code error;
    // With the error code, a missing folder ends the loop at once instead of throwing.
    for (const auto& entry : fs::directory_iterator(dir.File("sanitizer"), error))
        ADD_FAILURE() << "sanitizer report of eqhost in " << entry.path() << ":\n"
                      << FileText(entry.path().string());
}
