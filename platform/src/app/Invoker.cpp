/*
 * Pairs a message that it owns and deletes with a messenger, and Invoke sends a copy of a message
 * through that messenger.
 */
#include <Invoker.h>
#include <Looper.h>
#include <Message.h>

BInvoker::BInvoker() : fMessage(nullptr) {}

BInvoker::BInvoker(BMessage* model, const BHandler* handler, const BLooper* looper)
    : fMessage(model) {
    SetTarget(handler, looper);
}

BInvoker::~BInvoker() {
    delete fMessage;
}

uint32 BInvoker::Command() const {
    return fMessage ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper) {
    status_t status = B_OK;
    // A failed lookup still replaces the old target: the messenger then has no looper token, and
    // Invoke returns B_BAD_PORT_ID.
    fTarget = BMessenger(handler, looper, &status);
    return status;
}

status_t BInvoker::SetTarget(BMessenger messenger) {
    fTarget = messenger;
    return B_OK;
}

status_t BInvoker::Invoke(BMessage* toSend) {
    if (!toSend)
        toSend = fMessage;
    if (!toSend)
        return B_BAD_VALUE;
    return fTarget.SendMessage(toSend);
}
