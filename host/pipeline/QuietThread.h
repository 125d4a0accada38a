// A thread for eqhost's own work beside the main one, started with a person's signals
// (SIGINT, SIGTERM, SIGHUP) blocked, so that they go to the thread that waits and
// checks for them.
#ifndef EQHOST_QUIET_THREAD_H
#define EQHOST_QUIET_THREAD_H

#include <functional>
#include <thread>

std::thread StartQuietThread(std::function<void()> body);

#endif
