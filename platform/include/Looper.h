// A handler with its own message queue and the thread that empties it. The thread
// starts with Run() (a window's first Show); each message goes to its target
// handler's MessageReceived, a quit request to QuitRequested and, when that agrees,
// the looper quits and deletes itself in its own thread.
#ifndef _LOOPER_H
#define _LOOPER_H

#include <Handler.h>
#include <OS.h>

#include <memory>

class BMessage;

namespace BPrivate {
struct LooperCore;
}

class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr);
    ~BLooper() override;

    // Starts the message loop thread; returns its id, or B_ALREADY_RUNNING.
    virtual thread_id Run();
    // In the looper's thread: the loop ends after the current message and the looper
    // is deleted. From another thread: asks the loop to do so and returns at once. A
    // looper whose loop never ran is deleted at once.
    virtual void Quit();
    // The looper's thread, on B_QUIT_REQUESTED: true lets the looper quit.
    virtual bool QuitRequested();
    // The looper's thread: sends the message to the handler (quit requests to the
    // looper's own quit handling).
    virtual void DispatchMessage(BMessage* message, BHandler* handler);

    // Queues a copy of the message (or a bare code) for the looper itself.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message, BHandler* handler = nullptr);

    // The looper's lock, held by its thread while it handles a message; recursive.
    bool Lock();
    void Unlock();

    bool IsRunning() const;
    // The looper's thread: the message being handled now (null between messages).
    BMessage* CurrentMessage() const;

    // Platform internals.
    const std::shared_ptr<BPrivate::LooperCore>& Core() const { return fCore; }

private:
    std::shared_ptr<BPrivate::LooperCore> fCore;
};

#endif
