// The stand-in's instrumentation for tests: a record of the kernel calls a thread
// makes, a faster clock for snooze, counts of windows and their threads, and a hook
// that holds a thread where a messenger reads its handler. The real platform has
// none of it; the header is reachable only by targets that link platform_testing.
#ifndef PLATFORM_TESTING_H
#define PLATFORM_TESTING_H

#include <OS.h>

#include <thread>
#include <vector>

class BHandler;

namespace platform_testing {

// The kernel calls made by a thread while recording was on: every snooze and every
// acquire_sem_etc with its time-out, in order.
struct KernelCall {
    enum Kind { Snooze, Acquire } kind;
    std::thread::id thread;
    sem_id sem;      // Acquire only
    uint32 flags;    // Acquire only
    bigtime_t time;  // the sleep or the time-out asked for
    status_t result; // Acquire only
};
void StartRecording();
void StopRecording();
// The calls recorded so far from the thread given (all threads: a default id).
std::vector<KernelCall> Recorded(std::thread::id thread = std::thread::id());

// Makes snooze sleep for time / divisor instead of time (1, the default, is real
// time); the calls are still recorded with the time asked for. Lets tests run long
// waits quickly.
void SetSnoozeDivisor(int32 divisor);

// How many windows existed at once at most (from construction until they begin to
// quit) since the last reset.
int32 PeakWindowCount();
void ResetPeakWindowCount();
// Loop threads that have not finished yet (a quitting window's teardown included).
int32 LiveWindowThreads();

// Runs in the calling thread each time a messenger is built from a handler pointer,
// just before the messenger reads the handler (null: nothing runs). Lets a test hold
// a thread at that point, as if it had been preempted there.
using MessengerHook = void (*)(const BHandler* handler);
void SetMessengerHook(MessengerHook hook);

} // namespace platform_testing

#endif
