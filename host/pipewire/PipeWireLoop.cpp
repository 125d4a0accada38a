/*
 * Starts libpipewire's loop thread and lets other threads work with it through Lock, Wait and
 * Signal.
 */
#include "PipeWireLoop.h"

#include "HostError.h"

#include <pipewire/pipewire.h>

namespace {
constexpr int kAnswerSeconds = 5; // how long the daemon may take to answer
} // namespace

PipeWireLoop::PipeWireLoop() {
    pw_init(nullptr, nullptr);
    loop = pw_thread_loop_new("eqhost-pipewire", nullptr);
    if (loop)
        context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    if (!loop || !context || pw_thread_loop_start(loop) < 0) {
        // A throwing constructor gets no destructor call, so what was made is undone here.
        if (context)
            pw_context_destroy(context);
        if (loop)
            pw_thread_loop_destroy(loop);
        pw_deinit();
        throw HostError("libpipewire could not start its loop");
    }
}

PipeWireLoop::~PipeWireLoop() {
    // Stopping joins the thread, so no callback runs while the context goes away.
    pw_thread_loop_stop(loop);
    pw_context_destroy(context);
    pw_thread_loop_destroy(loop);
    pw_deinit();
}

PipeWireLoop::Lock::Lock(PipeWireLoop& of) : loop(of) {
    pw_thread_loop_lock(loop.loop);
}

PipeWireLoop::Lock::~Lock() {
    pw_thread_loop_unlock(loop.loop);
}

bool PipeWireLoop::Wait() {
    // The lock is given up during the sleep, which lets the loop's thread run the callbacks that
    // signal.
    return pw_thread_loop_timed_wait(loop, kAnswerSeconds) == 0;
}

void PipeWireLoop::Signal() {
    pw_thread_loop_signal(loop, false);
}
