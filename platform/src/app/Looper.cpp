// Loopers: a queue, a lock and, once Run, a thread of its own that handles the queue
// until the looper quits. The thread deletes the looper itself, under the looper's
// lock and after taking it off the live list, so no messenger can reach a looper
// that is being deleted.

#include "app/Server.h"
#include "testing/Instrumentation.h"

#include <Looper.h>
#include <Message.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace BPrivate {

namespace {
thread_local LooperCore* tCurrentLooper = nullptr;

// The threads that run loopers: each running looper has one to itself, from Run until
// it quits. A thread whose looper quit waits a little for the next looper to run
// before it ends, since windows come and go often and starting a thread is dear (far
// more so under the sanitizers, which prepare each new thread's stack and storage).
class LoopThreads {
public:
    // False when no thread could be started.
    bool Start(std::shared_ptr<LooperCore> core) {
        {
            std::lock_guard guard(lock);
            if (waiting.size() < idle) {
                waiting.push_back(std::move(core));
                ready.notify_one();
                return true;
            }
        }
        try {
            std::thread([this, first = std::move(core)]() mutable {
                Serve(std::move(first));
            }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

private:
    static constexpr auto kLinger = std::chrono::seconds(2);

    void Serve(std::shared_ptr<LooperCore> core) {
        for (;;) {
            RunLoop(std::move(core));
            std::unique_lock guard(lock);
            idle++;
            bool next = ready.wait_for(guard, kLinger, [this] { return !waiting.empty(); });
            idle--;
            if (!next)
                return;
            core = std::move(waiting.front());
            waiting.pop_front();
        }
    }

    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::shared_ptr<LooperCore>> waiting;
    size_t idle = 0; // threads waiting for a looper
};

LoopThreads& TheLoopThreads() {
    static auto* threads = new LoopThreads; // its threads may outlive static destruction
    return *threads;
}

} // namespace

void LockLooper(LooperCore& fCore) {
    fCore.lock.lock();
    fCore.lockDepth.fetch_add(1, std::memory_order_relaxed);
    fCore.lockOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void UnlockLooper(LooperCore& fCore) {
    if (fCore.lockDepth.fetch_sub(1, std::memory_order_relaxed) == 1)
        fCore.lockOwner.store(std::thread::id(), std::memory_order_relaxed);
    fCore.lock.unlock();
}

LooperCore* CurrentLooper() {
    return tCurrentLooper;
}

void RunLoop(std::shared_ptr<LooperCore> fCore) {
    tCurrentLooper = fCore.get();
    for (;;) {
        QueueEntry entry;
        {
            std::unique_lock queueGuard(fCore->queueLock);
            fCore->queueReady.wait(queueGuard, [&] { return !fCore->queue.empty(); });
            entry = std::move(fCore->queue.front());
            fCore->queue.pop_front();
            if (entry.yields && !fCore->queue.empty()) {
                entry.yields = false;
                fCore->queue.push_back(std::move(entry));
                continue;
            }
        }

        bool quit = false;
        LockLooper(*fCore);
        BLooper* looper = fCore->looper;
        if (entry.task) {
            entry.task();
        } else if (entry.message) {
            BHandler* handler = looper;
            if (entry.handlerToken) {
                std::lock_guard guard(ServerLock());
                handler = HandlerForToken(entry.handlerToken, fCore->token);
            }
            if (handler) {
                fCore->currentMessage = entry.message;
                looper->DispatchMessage(entry.message, handler);
                fCore->currentMessage = nullptr;
            }
        }
        if (entry.done)
            entry.done->Finish(true);
        if (fCore->quitting) {
            {
                std::lock_guard guard(ServerLock());
                UnregisterLooper(*fCore);
            }
            delete looper;
            quit = true;
            if (fCore->window.isWindow)
                NotifyDesktopChange();
        }
        UnlockLooper(*fCore);
        if (quit)
            break;
    }

    // Nothing can be posted any more; drop what is left (waiters learn it was dropped).
    std::deque<QueueEntry> rest;
    {
        std::lock_guard queueGuard(fCore->queueLock);
        rest.swap(fCore->queue);
    }
    rest.clear();
    tCurrentLooper = nullptr;
    fCore.reset();
    LoopThreadEnded();
}

} // namespace BPrivate

using namespace BPrivate;

BLooper::BLooper(const char* name) : BHandler(name), fCore(std::make_shared<LooperCore>()) {
    fCore->looper = this;
    {
        std::lock_guard guard(ServerLock());
        RegisterLooper(fCore);
    }
    SetLooper(this);
}

BLooper::~BLooper() {
    {
        std::lock_guard guard(ServerLock());
        UnregisterLooper(*fCore);
    }
    fCore->looper = nullptr;
    if (!fCore->running) {
        std::deque<QueueEntry> rest;
        {
            std::lock_guard queueGuard(fCore->queueLock);
            rest.swap(fCore->queue);
        }
    }
}

thread_id BLooper::Run() {
    if (fCore->running.exchange(true))
        return B_ALREADY_RUNNING;
    thread_id id = NextThreadId();
    fCore->thread.store(id);
    LoopThreadStarted();
    if (!TheLoopThreads().Start(fCore)) {
        LoopThreadEnded();
        fCore->running = false;
        fCore->thread.store(-1);
        return B_NO_MORE_THREADS;
    }
    return id;
}

void BLooper::Quit() {
    if (CurrentLooper() == fCore.get()) {
        fCore->quitting = true;
        return;
    }
    if (fCore->running) {
        auto target = fCore;
        QueueEntry entry;
        entry.task = [target] { target->quitting = true; };
        Post(target->token, std::move(entry));
        return;
    }
    delete this;
}

bool BLooper::QuitRequested() {
    return true;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
    if (!message || !handler)
        return;
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

status_t BLooper::PostMessage(uint32 command) {
    BMessage message(command);
    return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler) {
    if (!message)
        return B_BAD_VALUE;
    QueueEntry entry;
    if (handler && handler != this) {
        std::lock_guard guard(ServerLock());
        entry.handlerToken = HandlerToken(handler);
        if (!entry.handlerToken)
            return B_BAD_HANDLER;
    }
    entry.message = new BMessage(*message);
    return Post(fCore->token, std::move(entry));
}

bool BLooper::Lock() {
    LockLooper(*fCore);
    return true;
}

void BLooper::Unlock() {
    UnlockLooper(*fCore);
}

bool BLooper::IsRunning() const {
    return fCore->running.load();
}

BMessage* BLooper::CurrentMessage() const {
    return CurrentLooper() == fCore.get() ? fCore->currentMessage : nullptr;
}
