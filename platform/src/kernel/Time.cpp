// Sleeping and the system clock.

#include "testing/Instrumentation.h"

#include <OS.h>

#include <chrono>
#include <thread>

bigtime_t system_time() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

status_t snooze(bigtime_t microseconds) {
    if (BPrivate::KernelRecording())
        BPrivate::RecordSnooze(microseconds);
    // Recorded above before this division, so the record keeps the time asked for. Whole-number
    // division: 500 with a divisor of 1000 gives 0, and no sleep.
    microseconds /= BPrivate::SnoozeDivisor();
    if (microseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    return B_OK;
}
