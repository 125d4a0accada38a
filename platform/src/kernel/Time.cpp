// Sleeping and the system clock.

#include "Trace.h"

#include <OS.h>

#include <chrono>
#include <thread>

bigtime_t system_time() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

status_t snooze(bigtime_t microseconds) {
    if (BPrivate::KernelRecording())
        BPrivate::RecordKernelCall(desktop::KernelCall::Snooze, -1, 0, microseconds, B_OK);
    microseconds /= BPrivate::SnoozeDivisor();
    if (microseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    return B_OK;
}
