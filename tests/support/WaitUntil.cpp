/*
 * Tests the condition before the first sleep, so one that already holds returns at once, and
 * measures the limit on a clock that system time changes do not move.
 */
#include "WaitUntil.h"

#include <chrono>
#include <thread>

bool WaitUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
