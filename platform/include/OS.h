// Kernel kit: counting semaphores and sleeping.
#ifndef _OS_H
#define _OS_H

#include <SupportDefs.h>

typedef int32 sem_id;
typedef int32 thread_id;
typedef int32 team_id;

#define B_OS_NAME_LENGTH 32
#define B_INFINITE_TIMEOUT (9223372036854775807LL)

// Flags of acquire_sem_etc and release_sem_etc.
enum {
    B_CAN_INTERRUPT = 0x01,
    B_CHECK_PERMISSION = 0x04,
    B_TIMEOUT = 0x08,
    B_RELATIVE_TIMEOUT = 0x08,
    B_ABSOLUTE_TIMEOUT = 0x10,
    B_DO_NOT_RESCHEDULE = 0x02,
};

// A new semaphore with count free units; its id, or B_BAD_VALUE for a negative count.
sem_id create_sem(int32 count, const char* name);
// Deletes the semaphore; every thread waiting on it wakes with B_BAD_SEM_ID.
status_t delete_sem(sem_id id);
// Waits without limit for one unit.
status_t acquire_sem(sem_id id);
// Waits for count units; with B_RELATIVE_TIMEOUT for at most timeout microseconds
// (B_TIMED_OUT after that, B_WOULD_BLOCK at once for a zero time-out), with
// B_ABSOLUTE_TIMEOUT until the system_time() given.
status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id id);
status_t release_sem_etc(sem_id id, int32 count, uint32 flags);
// The free units; negative when threads wait.
status_t get_sem_count(sem_id id, int32* count);

// Sleeps the calling thread for the given number of microseconds.
status_t snooze(bigtime_t microseconds);
// Microseconds since an arbitrary fixed point, monotonic.
bigtime_t system_time();

#endif
