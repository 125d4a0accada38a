// Running a piece of a test as another user, for the cases where root (who may read and
// write anything) would hide what a person meets.
#ifndef TEST_AS_USER_H
#define TEST_AS_USER_H

#include <sys/types.h>

#include <functional>

// Two users other than the one running the tests: nobody and one more unused id.
constexpr uid_t kNobody = 65534;
constexpr uid_t kSecondUser = 65533;

// True when the tests run as root and so may act as other users.
bool CanActAsOtherUsers();

// Runs body in a child process (forked, nothing executed) as user uid with the group of
// the same number and no supplementary groups; true when body returned true. Only root
// can; without root it returns false. The body must not use gtest's assertions.
bool RunAsUser(uid_t uid, const std::function<bool()>& body);

#endif
