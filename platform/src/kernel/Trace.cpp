/*
 * Keeps a process-wide list of kernel calls and the number that shortens snoozes. The flag and the
 * divisor are atomics read without a lock, while the list has a mutex, since threads append to it
 * concurrently. Appending does not test the flag itself; KernelRecording answers that separately.
 * Starting empties the list, and stopping leaves it readable.
 */
#include "Trace.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> gRecording{false};
std::atomic<int32> gSnoozeDivisor{1};

struct Record {
    std::mutex lock;
    std::vector<desktop::KernelCall> calls;
};

Record& TheRecord() {
    static Record* record = new Record; // used until the process ends
    return *record;
}

} // namespace

namespace BPrivate {

bool KernelRecording() {
    return gRecording.load(std::memory_order_relaxed);
}

void RecordKernelCall(desktop::KernelCall::Kind kind, sem_id sem, uint32 flags, bigtime_t time,
                      status_t result) {
    Record& record = TheRecord();
    std::lock_guard guard(record.lock);
    record.calls.push_back({kind, std::this_thread::get_id(), sem, flags, time, result});
}

int32 SnoozeDivisor() {
    return gSnoozeDivisor.load(std::memory_order_relaxed);
}

} // namespace BPrivate

namespace desktop {

void StartRecording() {
    {
        std::lock_guard guard(TheRecord().lock);
        TheRecord().calls.clear();
    }
    // Raised only after the list is emptied, so calls made because of the flag are not wiped.
    gRecording = true;
}

void StopRecording() {
    gRecording = false;
}

std::vector<KernelCall> Recorded(std::thread::id thread) {
    std::lock_guard guard(TheRecord().lock);
    std::vector<KernelCall> out;
    for (const auto& call : TheRecord().calls)
        if (thread == std::thread::id() || call.thread == thread)
            out.push_back(call);
    return out;
}

void SetSnoozeDivisor(int32 divisor) {
    // Zero and negative values become 1, so the divisor is always fit to divide by.
    gSnoozeDivisor = divisor > 0 ? divisor : 1;
}

} // namespace desktop
