// The scratch folder of an eqhost that a terminal or X11 test starts: what that eqhost
// reads there and where its sanitizers report, also when it runs as another user.
#ifndef TEST_HOST_SCRATCH_H
#define TEST_HOST_SCRATCH_H

#include "TempDir.h"

#include <string>

// Makes in dir: "settings"; "sanitizer", for the sanitizers' reports of eqhost; copies of
// the suppressions, "tsan.supp" and "lsan.supp" (whoever eqhost runs as reads them there:
// the clone may lie where only its owner can go); and "cache", a fontconfig cache of
// eqhost's own, whatever state the machine's caches are in.
void MakeHostScratch(const TempDir& dir);

// For a run as the user nobody (uid and gid 65534), when the tests run as root: eqhost,
// the platform library and the image copied into "bin", the scratch folder opened to
// others, and "bin", "sanitizer" and "cache" given to that user with all they hold. The
// path of the copy of eqhost.
std::string CopyHostForOtherUser(const TempDir& dir);

// A test failure for each report in "sanitizer", showing it.
void FailOnSanitizerReports(const TempDir& dir);

#endif
