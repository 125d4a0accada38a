// An address of a handler in its looper that stays safe to use after the handler or
// the looper has gone: it holds tokens, never pointers, and every use checks the
// platform's list of live loopers under its lock. Only building one from a handler
// pointer touches the handler.
#ifndef _MESSENGER_H
#define _MESSENGER_H

#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
    BMessenger();
    // Aimed at the handler in its looper (or at the looper, with a null handler). The
    // handler is read at once (its looper), so it must be alive while this runs; a
    // handler with no looper, or with another looper than the one given, gives an
    // invalid messenger (B_MISMATCHED_VALUES).
    BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
               status_t* result = nullptr);
    BMessenger(const BMessenger& other) = default;
    BMessenger& operator=(const BMessenger& other) = default;
    ~BMessenger();

    // True while the target's looper is alive and has not begun to quit.
    bool IsValid() const;
    // Queues the message for the target's thread and returns at once; B_BAD_PORT_ID
    // when the target has gone.
    status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr) const;

    bool operator==(const BMessenger& other) const {
        return fLooperToken == other.fLooperToken && fHandlerToken == other.fHandlerToken;
    }

private:
    int32 fLooperToken;
    int32 fHandlerToken; // 0: the looper itself
};

#endif
