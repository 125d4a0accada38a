// Messengers hold tokens. Building one from a handler reads the handler's looper, as
// the platform's own kit does, then checks both against the server's lists; every
// later use checks the live loopers only.

#include "app/Server.h"
#include "testing/Instrumentation.h"

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

using namespace BPrivate;

BMessenger::BMessenger() : fLooperToken(0), fHandlerToken(0) {}

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
    : fLooperToken(0), fHandlerToken(0) {
    status_t status = B_BAD_VALUE;
    // The handler is followed here, before any lock: a handler that is being deleted
    // meanwhile is a use after free, which is the caller's to prevent.
    const BLooper* handlersLooper = nullptr;
    if (handler) {
        BeforeMessengerReadsHandler(handler);
        handlersLooper = handler->Looper();
    }
    {
        std::lock_guard guard(ServerLock());
        int32 token = 0;
        int32 handlersLooperToken = 0;
        int32 givenLooper = 0;
        int32 ignored = 0;
        bool looperKnown = looper && LookUpHandler(looper, &ignored, &givenLooper);
        if (handler) {
            if (!handlersLooper || (looper && looper != handlersLooper))
                status = B_MISMATCHED_VALUES;
            else if (!LookUpHandler(handler, &token, &handlersLooperToken))
                status = B_BAD_HANDLER;
            else if (!handlersLooperToken || !FindLooper(handlersLooperToken))
                status = B_MISMATCHED_VALUES;
            else if (looper && (!looperKnown || givenLooper != handlersLooperToken))
                status = B_MISMATCHED_VALUES;
            else {
                fLooperToken = handlersLooperToken;
                fHandlerToken = token;
                status = B_OK;
            }
        } else if (looperKnown && FindLooper(givenLooper)) {
            fLooperToken = givenLooper;
            status = B_OK;
        }
    }
    if (result)
        *result = status;
}

BMessenger::~BMessenger() = default;

bool BMessenger::IsValid() const {
    if (!fLooperToken)
        return false;
    std::lock_guard guard(ServerLock());
    if (!FindLooper(fLooperToken))
        return false;
    return !fHandlerToken || HandlerForToken(fHandlerToken, fLooperToken);
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const {
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler*) const {
    if (!message)
        return B_BAD_VALUE;
    if (!fLooperToken)
        return B_BAD_PORT_ID;
    QueueEntry entry;
    entry.message = new BMessage(*message);
    entry.handlerToken = fHandlerToken;
    return Post(fLooperToken, std::move(entry));
}
