// A point in a stress thread's loop where another thread can stop it for a while: Hold
// returns once the stress thread waits there (or has ended), Release lets it go on.
// Tests use it to make a step that must succeed, such as a drag the panel window has
// to take, without the thread that closes the window in between; so that the work the
// test sees done does not depend on how fast the machine is.
#ifndef TEST_SUPPORT_HOLD_GATE_H
#define TEST_SUPPORT_HOLD_GATE_H

#include <condition_variable>
#include <mutex>

class HoldGate {
public:
    // The stress thread, between two of its steps: waits while the gate is held.
    void Pass() {
        std::unique_lock guard(lock);
        if (!held)
            return;
        waiting = true;
        changed.notify_all();
        changed.wait(guard, [this] { return !held; });
        waiting = false;
    }
    // The stress thread, as it ends: Hold no longer waits for it.
    void Finish() {
        std::lock_guard guard(lock);
        finished = true;
        changed.notify_all();
    }
    void Hold() {
        std::unique_lock guard(lock);
        held = true;
        changed.wait(guard, [this] { return waiting || finished; });
    }
    void Release() {
        {
            std::lock_guard guard(lock);
            held = false;
        }
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, waiting = false, finished = false;
};

#endif
