// Bounded polling for conditions another thread makes true.
#ifndef TEST_WAIT_UNTIL_H
#define TEST_WAIT_UNTIL_H

#include <functional>

// Polls condition every millisecond until it holds (true) or ten seconds have passed
// (false).
bool WaitUntil(const std::function<bool()>& condition);

#endif
