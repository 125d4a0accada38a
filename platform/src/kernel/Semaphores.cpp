// Counting semaphores: a table of live semaphores keyed by id. Ids are never reused,
// so a deleted id stays invalid for good.

#include "testing/Instrumentation.h"

#include <OS.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The table holds one shared reference and each call in progress another, so a semaphore deleted
// while threads wait on it stays in memory until the last of them has returned. Its lock guards
// count and deleted; name is set before the semaphore enters the table.
struct Semaphore {
    std::mutex lock;
    std::condition_variable freed;
    // Never negative: creation refuses a negative start, and an acquire subtracts only once the
    // count covers the whole request.
    int64 count = 0;
    bool deleted = false;
    std::string name;
};

class SemTable {
public:
    sem_id Add(std::shared_ptr<Semaphore> sem) {
        std::lock_guard guard(lock);
        // Stopping here keeps the increment below from overflowing; INT32_MAX itself is never
        // handed out.
        if (nextId == INT32_MAX)
            return B_NO_MORE_SEMS;
        sem_id id = nextId++;
        table.emplace(id, std::move(sem));
        return id;
    }

    // Returns a reference of the caller's own, so the table's lock is free again before the
    // semaphore's is taken and a long wait holds up no other semaphore.
    std::shared_ptr<Semaphore> Find(sem_id id) {
        std::lock_guard guard(lock);
        auto it = table.find(id);
        return it == table.end() ? nullptr : it->second;
    }

    // Look-up and removal share one lock hold, so of two threads deleting the same id only one
    // gets the semaphore and the other gets null.
    std::shared_ptr<Semaphore> Remove(sem_id id) {
        std::lock_guard guard(lock);
        auto it = table.find(id);
        if (it == table.end())
            return nullptr;
        auto sem = std::move(it->second);
        table.erase(it);
        return sem;
    }

private:
    std::mutex lock;
    std::map<sem_id, std::shared_ptr<Semaphore>> table;
    sem_id nextId = 1;
};

SemTable& Table() {
    static SemTable* table = new SemTable; // never destroyed: used until the process ends
    return *table;
}

} // namespace

sem_id create_sem(int32 count, const char* name) {
    if (count < 0)
        return B_BAD_VALUE;
    auto sem = std::make_shared<Semaphore>();
    sem->count = count;
    sem->name = name ? std::string(name).substr(0, B_OS_NAME_LENGTH - 1) : std::string();
    return Table().Add(std::move(sem));
}

status_t delete_sem(sem_id id) {
    auto sem = Table().Remove(id);
    if (!sem)
        return B_BAD_SEM_ID;
    {
        std::lock_guard guard(sem->lock);
        // Set under the lock the waiters test it with; otherwise a waiter could find it false,
        // miss the notification and then sleep on.
        sem->deleted = true;
    }
    sem->freed.notify_all();
    return B_OK;
}

status_t acquire_sem(sem_id id) {
    return acquire_sem_etc(id, 1, 0, 0);
}

namespace {

status_t Acquire(sem_id id, int32 count, uint32 flags, bigtime_t timeout) {
    if (count < 1)
        return B_BAD_VALUE;
    auto sem = Table().Find(id);
    if (!sem)
        return B_BAD_SEM_ID;

    std::unique_lock guard(sem->lock);
    // A request is met whole or not at all: with a count of 2, a request for 3 takes nothing and
    // waits; a release of 1 then lets it through and leaves 0. Deletion also ends the wait.
    auto ready = [&] { return sem->deleted || sem->count >= count; };

    bool got = true;
    if ((flags & B_RELATIVE_TIMEOUT) && timeout != B_INFINITE_TIMEOUT) {
        // With no time to wait this only polls, and failure is B_WOULD_BLOCK rather than
        // B_TIMED_OUT.
        if (timeout <= 0) {
            if (!ready())
                return B_WOULD_BLOCK;
        } else {
            got = sem->freed.wait_for(guard, std::chrono::microseconds(timeout), ready);
        }
    } else if (flags & B_ABSOLUTE_TIMEOUT) {
        // The deadline is on the clock system_time reads, so system_time() + 5000 means 5 ms from
        // now.
        auto deadline = std::chrono::steady_clock::time_point(std::chrono::microseconds(timeout));
        got = sem->freed.wait_until(guard, deadline, ready);
    } else {
        sem->freed.wait(guard, ready);
    }
    if (!got)
        return B_TIMED_OUT;

    // Tested before the count, so a deleted semaphore yields an error even if enough was left.
    if (sem->deleted)
        return B_BAD_SEM_ID;
    sem->count -= count;
    return B_OK;
}

} // namespace

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout) {
    // Recorded only after the wait, when the result is known, so calls stand in the record in the
    // order they finished.
    status_t result = Acquire(id, count, flags, timeout);
    if (BPrivate::KernelRecording())
        BPrivate::RecordAcquire(id, flags, timeout, result);
    return result;
}

status_t release_sem(sem_id id) {
    return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32 /*flags*/) {
    if (count < 1)
        return B_BAD_VALUE;
    auto sem = Table().Find(id);
    if (!sem)
        return B_BAD_SEM_ID;
    {
        std::lock_guard guard(sem->lock);
        // Deletion may have come between the look-up and this lock.
        if (sem->deleted)
            return B_BAD_SEM_ID;
        sem->count += count;
    }
    // Wakes all because waiters may want different amounts: after a release of 1, a single wake-up
    // could go to a thread wanting 3 while one wanting 1 sleeps on.
    sem->freed.notify_all();
    return B_OK;
}

status_t get_sem_count(sem_id id, int32* count) {
    if (!count)
        return B_BAD_VALUE;
    auto sem = Table().Find(id);
    if (!sem)
        return B_BAD_SEM_ID;
    std::lock_guard guard(sem->lock);
    *count = static_cast<int32>(sem->count);
    return B_OK;
}
