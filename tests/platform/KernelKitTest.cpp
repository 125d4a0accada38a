// Semaphores and sleeping of the platform's kernel kit.

#include <OS.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Semaphores, CountsUnitsAndTimesOut) {
    sem_id sem = create_sem(1, "test");
    ASSERT_GT(sem, 0);
    // Takes the only unit, so both acquires below find the count at 0.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 50), B_OK);

    bigtime_t start = system_time();
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 20000), B_TIMED_OUT);
    EXPECT_GE(system_time() - start, 20000);
    // A zero time-out never waits, and has a code of its own: B_WOULD_BLOCK, not B_TIMED_OUT.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);

    EXPECT_EQ(release_sem(sem), B_OK);
    int32 count = -1;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(acquire_sem(sem), B_OK);
    EXPECT_EQ(delete_sem(sem), B_OK);
}

TEST(Semaphores, DeletionWakesWaitersWithAnError) {
    sem_id sem = create_sem(0, "waiters");
    std::atomic<int> woken{0};
    std::atomic<status_t> results[3];
    std::thread waiters[3];
    for (int i = 0; i < 3; i++)
        waiters[i] = std::thread([&, i] {
            results[i] = acquire_sem(sem);
            woken++;
        });
    // Gives the three threads 20 ms to block on the empty semaphore; one that comes later finds
    // the id deleted and gets the same B_BAD_SEM_ID.
    snooze(20000);
    EXPECT_EQ(woken.load(), 0);
    EXPECT_EQ(delete_sem(sem), B_OK);
    for (auto& t : waiters)
        t.join();
    for (auto& r : results)
        EXPECT_EQ(r.load(), B_BAD_SEM_ID);
}

TEST(Semaphores, BadIdsAndArgumentsAreRefused) {
    EXPECT_EQ(create_sem(-1, "negative"), B_BAD_VALUE);
    // As a signed 32-bit value this is INT_MIN + 5, so an error code is negative and can't be
    // taken for an id, which is above 0.
    EXPECT_EQ(B_BAD_VALUE, static_cast<status_t>(0x80000005));

    sem_id sem = create_sem(1, "gone");
    ASSERT_EQ(delete_sem(sem), B_OK);
    // A deleted id stays invalid: ids are never handed out again.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 50), B_BAD_SEM_ID);
    EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
    EXPECT_EQ(delete_sem(sem), B_BAD_SEM_ID);
    EXPECT_NE(create_sem(1, "next"), sem);

    // The error from a failed create_sem, passed on unchecked as an id, is refused like a deleted
    // one.
    EXPECT_EQ(acquire_sem_etc(B_BAD_VALUE, 1, B_RELATIVE_TIMEOUT, 50), B_BAD_SEM_ID);
    sem_id live = create_sem(1, "live");
    // A count of 0 is refused even though a unit is free.
    EXPECT_EQ(acquire_sem_etc(live, 0, 0, 0), B_BAD_VALUE);
    delete_sem(live);
}

TEST(Semaphores, ReleaseWakesAWaiter) {
    sem_id sem = create_sem(0, "handoff");
    std::atomic<status_t> result{B_ERROR};
    // The 5 s limit keeps the join below from hanging if the release wakes nobody; the result
    // would then be B_TIMED_OUT.
    std::thread waiter([&] { result = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 5000000); });
    snooze(10000);
    release_sem(sem);
    waiter.join();
    EXPECT_EQ(result.load(), B_OK);
    delete_sem(sem);
}

TEST(Snooze, SleepsAtLeastTheTimeAsked) {
    bigtime_t start = system_time();
    EXPECT_EQ(snooze(30000), B_OK);
    EXPECT_GE(system_time() - start, 30000);
}
