// The status codes: each group counts up from its base, and the names stay on the values
// the platform gives them.

#include <Errors.h>

#include <gtest/gtest.h>

#include <string>

// The last code of each run: a code dropped or added before it would move it.
static_assert(B_NO_MEMORY == INT_MIN);
static_assert(B_BAD_DATA == B_GENERAL_ERROR_BASE + 16);
static_assert(B_NO_MORE_SEMS == B_OS_ERROR_BASE + 1);
static_assert(B_NO_MORE_THREADS == B_OS_ERROR_BASE + 0x101);
static_assert(B_MISSING_SYMBOL == B_OS_ERROR_BASE + 0x304);
static_assert(B_LAUNCH_FAILED == B_APP_ERROR_BASE + 5);
static_assert(B_FILE_EXISTS == B_STORAGE_ERROR_BASE + 2);
static_assert(B_NAME_TOO_LONG == B_STORAGE_ERROR_BASE + 4);

TEST(ErrorsTest, TheLastCodeOfEachRunHasItsDescription) {
    EXPECT_EQ(std::string(strstatus(B_BAD_DATA)), "bad data");
    EXPECT_EQ(std::string(strstatus(B_NO_MORE_SEMS)), "no more semaphores");
    EXPECT_EQ(std::string(strstatus(B_MISSING_SYMBOL)), "symbol not found");
    EXPECT_EQ(std::string(strstatus(B_NAME_TOO_LONG)), "name too long");
}
