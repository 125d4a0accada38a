// The application server's books, private to the platform: the lock-guarded lists of
// live loopers and handlers that every messenger checks before it posts, each
// looper's queue and lock, and the state of each window that the desktop shows.
#ifndef PLATFORM_APP_SERVER_H
#define PLATFORM_APP_SERVER_H

#include <InterfaceDefs.h>
#include <OS.h>
#include <Rect.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BHandler;
class BLooper;
class BMessage;

namespace BPrivate {

// Lets a thread wait until a queued entry has been handled (or dropped).
class Completion {
public:
    void Finish(bool ran);
    // True when the entry ran; false when it was dropped or the time ran out.
    bool Wait(bigtime_t timeout);

private:
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool result = false;
};

// One entry of a looper's queue: a message for a handler, or a task (a desktop action)
// to run in the looper's thread. An entry that is never handled deletes its message
// and reports itself dropped.
struct QueueEntry {
    QueueEntry() = default;
    QueueEntry(QueueEntry&& other) noexcept;
    QueueEntry& operator=(QueueEntry&& other) noexcept;
    ~QueueEntry();

    BMessage* message = nullptr; // owned
    int32 handlerToken = 0;      // 0: the looper itself
    std::function<void()> task;
    std::shared_ptr<Completion> done;
    // Goes behind whatever is queued when it comes to the front, once: a window's
    // drawing waits for the input and messages sent before it, and draws what they
    // changed in one go.
    bool yields = false;
};

// What a window was asked to do (the desktop's Calls).
enum class WindowCall { Show, Hide, Minimize, Unminimize };

// What the desktop knows of a window; guarded by the server lock.
struct WindowState {
    bool isWindow = false;
    bool onScreen = false; // from the first Show
    std::string title;
    BRect frame;
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    uint32 flags = 0;
    uint32 workspaces = 0;
    int32 hideLevel = 1;
    bool minimized = false;
    std::vector<WindowCall> calls;
};

// A window's latest complete drawing, for the desktop's snapshots.
struct PublishedPixels {
    std::mutex lock;
    int32 width = 0, height = 0, stride = 0;
    std::vector<unsigned char> data;
    uint64_t serial = 0;
};

struct LooperCore {
    int32 token = 0;
    BLooper* looper = nullptr; // valid while alive
    bool alive = true;         // server lock; cleared when the looper begins to quit

    // The looper's lock: held by its thread while it handles an entry.
    std::recursive_mutex lock;
    std::atomic<int32> lockDepth{0};
    std::atomic<std::thread::id> lockOwner{};

    std::mutex queueLock;
    std::condition_variable queueReady;
    std::deque<QueueEntry> queue;

    std::atomic<bool> running{false};
    std::atomic<thread_id> thread{-1};
    std::thread::id loopThread; // set before the loop starts, read by the loop only
    bool quitting = false;      // the loop thread only

    WindowState window; // server lock
    // What the window's views drew last, complete; its own lock.
    std::shared_ptr<PublishedPixels> pixels;
    BMessage* currentMessage = nullptr; // the loop thread only
};

// The one lock of the server's books.
std::mutex& ServerLock();

// Lists and tokens (call with the server lock held unless said otherwise).
int32 RegisterLooper(const std::shared_ptr<LooperCore>& core);
// Takes the looper off the live list: messengers fail from then on.
void UnregisterLooper(LooperCore& core);
std::shared_ptr<LooperCore> FindLooper(int32 token);
std::vector<std::shared_ptr<LooperCore>> LiveLoopers();
int32 RegisterHandler(BHandler* handler);
void UnregisterHandler(BHandler* handler);
void SetHandlerLooper(BHandler* handler, int32 looperToken);
// Looks the pointer up without following it.
bool LookUpHandler(const BHandler* handler, int32* token, int32* looperToken);
BHandler* HandlerForToken(int32 token, int32 looperToken);
int32 HandlerToken(const BHandler* handler);

// Queues the entry for a live looper (takes the server lock itself).
status_t Post(int32 looperToken, QueueEntry&& entry);
// Runs the task in the looper's thread and waits for it (takes the server lock).
bool RunInLooper(int32 looperToken, std::function<void()> task, bigtime_t timeout);

// The looper's lock, by its core (the looper may be deleted while it is held).
void LockLooper(LooperCore& core);
void UnlockLooper(LooperCore& core);
// The core whose loop runs in the calling thread, or null.
LooperCore* CurrentLooper();

// The loop of a looper's thread.
void RunLoop(std::shared_ptr<LooperCore> core);
thread_id NextThreadId();

// The main screen (server lock not needed).
BRect MainScreenFrame();

// The desktop's scale, device pixels per platform pixel (no lock needed).
double DesktopScale();
// Tells the front end's change listener that something on the desktop changed. Call
// it with no lock of the server's held.
void NotifyDesktopChange();
// True while a change listener is set: a front end shows the windows, so they draw as
// soon as they change; otherwise they draw when a snapshot is asked for.
bool DesktopWatched();

} // namespace BPrivate

#endif
