// Counts every allocation of the process while a window is open (AllocationCounter.cpp,
// linked into the executable as an object, replaces malloc and operator new).
#ifndef TEST_ALLOCATION_COUNTER_H
#define TEST_ALLOCATION_COUNTER_H

// Counts the allocations made while it lives; one at a time.
class AllocationWindow {
public:
    AllocationWindow();
    ~AllocationWindow();
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;
    long Count() const;
};

// Whether the counter is in place (under a sanitizer: whether it took the hooks).
bool AllocationCounterHooked();

#endif
