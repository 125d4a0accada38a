// Sends a model message to a target: the message part of controls.
#ifndef _INVOKER_H
#define _INVOKER_H

#include <Messenger.h>

class BInvoker {
public:
    BInvoker();
    // Takes ownership of the message.
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
    virtual ~BInvoker();

    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    BMessage* Message() const { return fMessage; }
    uint32 Command() const;

    // The handler (in its looper) that Invoke sends to; B_BAD_VALUE when it has no
    // looper to run in.
    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    virtual status_t SetTarget(BMessenger messenger);
    BMessenger Messenger() const { return fTarget; }

    // Sends a copy of the message (the model message when null) to the target.
    virtual status_t Invoke(BMessage* message = nullptr);

private:
    BMessage* fMessage;
    BMessenger fTarget;
};

#endif
