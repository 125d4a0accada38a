// The instrumentation's state: the kernel call record, the snooze divisor, the
// window counts and the messenger hook. The kits reach it through Instrumentation.h,
// tests through PlatformTesting.h.

#include "testing/Instrumentation.h"

#include <PlatformTesting.h>

#include <atomic>
#include <mutex>

using platform_testing::KernelCall;

namespace {

std::atomic<bool> gRecording{false};
std::atomic<int32> gSnoozeDivisor{1};
std::atomic<int32> gLiveLoopThreads{0};
std::atomic<platform_testing::MessengerHook> gMessengerHook{nullptr};

struct Record {
    std::mutex lock;
    std::vector<KernelCall> calls;
};

Record& TheRecord() {
    static Record* record = new Record; // used until the process ends
    return *record;
}

void Add(const KernelCall& call) {
    Record& record = TheRecord();
    std::lock_guard guard(record.lock);
    record.calls.push_back(call);
}

// One lock covers both numbers, because the peak must be compared with exactly the count just
// reached.
struct WindowCount {
    std::mutex lock;
    int32 windows = 0;
    int32 peak = 0;
};

WindowCount& TheWindowCount() {
    static WindowCount* count = new WindowCount; // used until the process ends
    return *count;
}

} // namespace

namespace BPrivate {

bool KernelRecording() {
    // Relaxed is enough: the flag publishes no other data, as the calls are guarded by their own
    // mutex. A thread that read true just before StopRecording may still add its call afterwards.
    return gRecording.load(std::memory_order_relaxed);
}

void RecordSnooze(bigtime_t time) {
    Add({KernelCall::Snooze, std::this_thread::get_id(), -1, 0, time, B_OK});
}

void RecordAcquire(sem_id sem, uint32 flags, bigtime_t timeout, status_t result) {
    Add({KernelCall::Acquire, std::this_thread::get_id(), sem, flags, timeout, result});
}

int32 SnoozeDivisor() {
    return gSnoozeDivisor.load(std::memory_order_relaxed);
}

// The peak follows rises only: from zero, +1, +1, -1, +1 leaves 2 windows and a peak of 2.
void CountWindow(int32 delta) {
    WindowCount& count = TheWindowCount();
    std::lock_guard guard(count.lock);
    count.windows += delta;
    if (count.windows > count.peak)
        count.peak = count.windows;
}

void LoopThreadStarted() {
    gLiveLoopThreads.fetch_add(1);
}

void LoopThreadEnded() {
    gLiveLoopThreads.fetch_sub(1);
}

void BeforeMessengerReadsHandler(const BHandler* handler) {
    // Loaded once into a local, so a hook cleared by another thread between test and call cannot
    // become a null call. The old hook may therefore still run once after SetMessengerHook
    // returns.
    if (platform_testing::MessengerHook hook = gMessengerHook.load())
        hook(handler);
}

} // namespace BPrivate

namespace platform_testing {

// Each start discards the earlier calls; StopRecording keeps them, so a test can stop first and
// read afterwards.
void StartRecording() {
    {
        std::lock_guard guard(TheRecord().lock);
        TheRecord().calls.clear();
    }
    gRecording = true;
}

void StopRecording() {
    gRecording = false;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// recording. A default id belongs to no running thread, which frees it to mean all of them.
std::vector<KernelCall> Recorded(std::thread::id thread) {
    std::lock_guard guard(TheRecord().lock);
    std::vector<KernelCall> out;
    for (const auto& call : TheRecord().calls)
        if (thread == std::thread::id() || call.thread == thread)
            out.push_back(call);
    return out;
}

void SetSnoozeDivisor(int32 divisor) {
    // Keeps snooze from dividing by zero.
    gSnoozeDivisor = divisor > 0 ? divisor : 1;
}

int32 PeakWindowCount() {
    WindowCount& count = TheWindowCount();
    std::lock_guard guard(count.lock);
    return count.peak;
}

void ResetPeakWindowCount() {
    WindowCount& count = TheWindowCount();
    std::lock_guard guard(count.lock);
    // Restarts from the windows still open, not from zero: with 3 open the new peak is 3.
    count.peak = count.windows;
}

int32 LiveWindowThreads() {
    return gLiveLoopThreads.load();
}

void SetMessengerHook(MessengerHook hook) {
    gMessengerHook.store(hook);
}

} // namespace platform_testing
