// Handlers are on the server's list from construction to destruction, so that a
// messenger can look a pointer up without following it.

#include "app/Server.h"

#include <Handler.h>
#include <Looper.h>

#include <cstdlib>
#include <cstring>

BHandler::BHandler(const char* handlerName)
    : fName(nullptr), fLooper(nullptr), fNextHandler(nullptr) {
    SetName(handlerName);
    std::lock_guard guard(BPrivate::ServerLock());
    BPrivate::RegisterHandler(this);
}

BHandler::~BHandler() {
    {
        std::lock_guard guard(BPrivate::ServerLock());
        BPrivate::UnregisterHandler(this);
    }
    free(fName);
}

void BHandler::MessageReceived(BMessage* message) {
    if (fNextHandler && fNextHandler != this)
        fNextHandler->MessageReceived(message);
}

void BHandler::SetName(const char* newName) {
    free(fName);
    fName = newName ? strdup(newName) : nullptr;
}

void BHandler::SetLooper(BLooper* newLooper) {
    fLooper = newLooper;
    std::lock_guard guard(BPrivate::ServerLock());
    BPrivate::SetHandlerLooper(this, newLooper ? newLooper->Core()->token : 0);
}
