// The server's books: live loopers and handlers by token, under one lock. Tokens are
// never reused, so a messenger that outlives its target can only fail, never reach
// another object.

#include "app/Server.h"
#include "testing/Instrumentation.h"

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include <map>
#include <unordered_map>

namespace BPrivate {

namespace {

// A looperToken of 0 means that the handler belongs to no looper yet.
struct HandlerRecord {
    int32 token;
    int32 looperToken;
};

// The two handler maps are the two directions of one relation, so registering and unregistering
// change both under the lock.
struct Books {
    std::mutex lock;
    std::map<int32, std::shared_ptr<LooperCore>> loopers; // live only, oldest first
    std::unordered_map<const BHandler*, HandlerRecord> handlers;
    std::unordered_map<int32, BHandler*> handlersByToken;
    // Counting starts at 1 because 0 stands for "none" in messengers, queue entries and handler
    // records.
    int32 nextLooperToken = 1;
    int32 nextHandlerToken = 1;
};

Books& TheBooks() {
    static Books* books = new Books; // used until the process ends
    return *books;
}

std::atomic<thread_id> gNextThread{1};

} // namespace

// The first call decides the result. A handled entry is finished with true, and the false that its
// destructor sends later changes nothing.
void Completion::Finish(bool ran) {
    {
        std::lock_guard guard(lock);
        if (done)
            return;
        done = true;
        result = ran;
    }
    finished.notify_all();
}

// Running out of time does not withdraw the entry: its task may still run after the caller was
// told false.
bool Completion::Wait(bigtime_t timeout) {
    std::unique_lock guard(lock);
    if (!finished.wait_for(guard, std::chrono::microseconds(timeout), [&] { return done; }))
        return false;
    return result;
}

// Moving empties the source's message and done, so that its destructor neither deletes the message
// nor reports the entry dropped.
QueueEntry::QueueEntry(QueueEntry&& other) noexcept
    : message(other.message), handlerToken(other.handlerToken), task(std::move(other.task)),
      done(std::move(other.done)), yields(other.yields) {
    other.message = nullptr;
    other.task = nullptr;
}

QueueEntry& QueueEntry::operator=(QueueEntry&& other) noexcept {
    if (this != &other) {
        // The entry being overwritten is disposed of first, as its destructor would do, so a
        // waiter on it wakes with false.
        delete message;
        if (done)
            done->Finish(false);
        message = other.message;
        handlerToken = other.handlerToken;
        task = std::move(other.task);
        done = std::move(other.done);
        yields = other.yields;
        other.message = nullptr;
        other.task = nullptr;
    }
    return *this;
}

QueueEntry::~QueueEntry() {
    delete message;
    if (done)
        done->Finish(false);
}

std::mutex& ServerLock() {
    return TheBooks().lock;
}

int32 RegisterLooper(const std::shared_ptr<LooperCore>& core) {
    Books& books = TheBooks();
    core->token = books.nextLooperToken++;
    books.loopers.emplace(core->token, core);
    return core->token;
}

void UnregisterLooper(LooperCore& core) {
    Books& books = TheBooks();
    // A looper that quits comes here twice, from RunLoop and from its destructor; the flag makes
    // the second call do nothing, so a window is counted down once.
    if (!core.alive)
        return;
    core.alive = false;
    books.loopers.erase(core.token);
    if (core.window.isWindow)
        CountWindow(-1);
}

// The shared pointer keeps the core usable after the server lock is released, but not the looper
// it points to, which may be deleted meanwhile.
std::shared_ptr<LooperCore> FindLooper(int32 token) {
    Books& books = TheBooks();
    auto it = books.loopers.find(token);
    return it == books.loopers.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<LooperCore>> LiveLoopers() {
    std::vector<std::shared_ptr<LooperCore>> out;
    for (auto& [token, core] : TheBooks().loopers)
        out.push_back(core);
    return out;
}

int32 RegisterHandler(BHandler* handler) {
    Books& books = TheBooks();
    int32 token = books.nextHandlerToken++;
    books.handlers[handler] = HandlerRecord{token, 0};
    books.handlersByToken[token] = handler;
    return token;
}

void UnregisterHandler(BHandler* handler) {
    Books& books = TheBooks();
    auto it = books.handlers.find(handler);
    if (it == books.handlers.end())
        return;
    books.handlersByToken.erase(it->second.token);
    books.handlers.erase(it);
}

void SetHandlerLooper(BHandler* handler, int32 looperToken) {
    auto it = TheBooks().handlers.find(handler);
    if (it != TheBooks().handlers.end())
        it->second.looperToken = looperToken;
}

bool LookUpHandler(const BHandler* handler, int32* token, int32* looperToken) {
    auto it = TheBooks().handlers.find(handler);
    if (it == TheBooks().handlers.end())
        return false;
    *token = it->second.token;
    *looperToken = it->second.looperToken;
    return true;
}

BHandler* HandlerForToken(int32 token, int32 looperToken) {
    Books& books = TheBooks();
    auto it = books.handlersByToken.find(token);
    if (it == books.handlersByToken.end())
        return nullptr;
    // The handler may have moved to another looper since its token was taken. The token then no
    // longer matches, and the handler is not run in the wrong thread.
    auto record = books.handlers.find(it->second);
    if (record == books.handlers.end() || record->second.looperToken != looperToken)
        return nullptr;
    return it->second;
}

int32 HandlerToken(const BHandler* handler) {
    auto it = TheBooks().handlers.find(handler);
    return it == TheBooks().handlers.end() ? 0 : it->second.token;
}

// The server lock is held from the lookup to the push, so the looper cannot leave the live list in
// between. On failure the entry has not been moved from, and the caller's copy still owns the
// message.
status_t Post(int32 looperToken, QueueEntry&& entry) {
    std::lock_guard guard(ServerLock());
    auto core = FindLooper(looperToken);
    if (!core)
        return B_BAD_PORT_ID;
    if (entry.handlerToken && !HandlerForToken(entry.handlerToken, looperToken))
        return B_BAD_HANDLER;
    {
        // The order is server lock first, then queue lock; RunLoop takes the queue lock with no
        // server lock held.
        std::lock_guard queueGuard(core->queueLock);
        core->queue.push_back(std::move(entry));
    }
    core->queueReady.notify_one();
    return B_OK;
}

// Not for the looper's own thread, which would wait for a task that it alone can run until the
// time is up. The task may also run after a timeout, so it must not refer to the caller's locals.
bool RunInLooper(int32 looperToken, std::function<void()> task, bigtime_t timeout) {
    QueueEntry entry;
    entry.task = std::move(task);
    auto done = std::make_shared<Completion>();
    entry.done = done;
    if (Post(looperToken, std::move(entry)) != B_OK)
        return false;
    return done->Wait(timeout);
}

thread_id NextThreadId() {
    return gNextThread++;
}

} // namespace BPrivate
