// An object that receives messages in its looper's thread.
#ifndef _HANDLER_H
#define _HANDLER_H

#include <SupportDefs.h>

class BLooper;
class BMessage;

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();

    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    // The looper's thread: handles one message. The base class passes it to the next
    // handler, if one is set, and otherwise ignores it.
    virtual void MessageReceived(BMessage* message);

    // The handler that receives what this one passes on (null: none); it must belong
    // to the same looper.
    void SetNextHandler(BHandler* handler) { fNextHandler = handler; }
    // A view's is its parent view, or the window for a view the window holds itself.
    BHandler* NextHandler() const { return fNextHandler; }

    // The looper the handler belongs to, or null.
    BLooper* Looper() const { return fLooper; }
    const char* Name() const { return fName; }
    void SetName(const char* newName);

private:
    friend class BLooper;
    friend class BView;
    friend class BWindow;

    // Ties the handler to a looper (null: none), for messengers aimed at it.
    void SetLooper(BLooper* newLooper);

    char* fName;
    BLooper* fLooper;
    BHandler* fNextHandler;
};

#endif
