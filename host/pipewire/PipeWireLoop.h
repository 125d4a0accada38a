// libpipewire's thread loop and context, started for as long as the object lives: the
// connection's events are dispatched on that thread, with its lock held.
#ifndef EQHOST_PIPEWIRE_PIPEWIRE_LOOP_H
#define EQHOST_PIPEWIRE_PIPEWIRE_LOOP_H

struct pw_context;
struct pw_thread_loop;

class PipeWireLoop {
public:
    // Throws HostError when libpipewire cannot make the loop.
    PipeWireLoop();
    ~PipeWireLoop();
    PipeWireLoop(const PipeWireLoop&) = delete;
    PipeWireLoop& operator=(const PipeWireLoop&) = delete;

    pw_context* Context() const { return context; }

    // The loop's lock, held while the object lives (recursive on the loop's thread).
    class Lock {
    public:
        explicit Lock(PipeWireLoop& loop);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        PipeWireLoop& loop;
    };

    // With the lock held: sleeps until Signal, for at most a few seconds; false when
    // none came.
    bool Wait();
    // On the loop's thread: wakes Wait.
    void Signal();

private:
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
};

#endif
