// What the kits report to the test instrumentation (PlatformTesting.h), and the
// instrumentation's settings they follow. Private to the platform library.
#ifndef PLATFORM_TESTING_INSTRUMENTATION_H
#define PLATFORM_TESTING_INSTRUMENTATION_H

#include <OS.h>

class BHandler;

namespace BPrivate {

// Kernel kit: snooze and acquire_sem_etc, recorded while a test records.
bool KernelRecording();
void RecordSnooze(bigtime_t time);
void RecordAcquire(sem_id sem, uint32 flags, bigtime_t timeout, status_t result);
// What snooze divides the time asked for by (1 unless a test sets another).
int32 SnoozeDivisor();

// Application kit: a window built (+1) or beginning to quit (-1); a looper's thread
// started or finished.
void CountWindow(int32 delta);
void LoopThreadStarted();
void LoopThreadEnded();
// Just before a messenger built from a handler pointer reads the handler.
void BeforeMessengerReadsHandler(const BHandler* handler);

} // namespace BPrivate

#endif
