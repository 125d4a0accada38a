// Windows. What the desktop shows of a window (title, frame, hide level, the calls it
// received) lives in the server's books under the server lock, so the desktop can
// read it from any thread; the views belong to the window's thread and its lock.

#include "app/Server.h"
#include "testing/Instrumentation.h"

#include <Message.h>
#include <View.h>
#include <Window.h>

#include <cstring>

using namespace BPrivate;

namespace {

void TypeToLookAndFeel(window_type type, window_look* look, window_feel* feel) {
    *feel = B_NORMAL_WINDOW_FEEL;
    switch (type) {
    case B_MODAL_WINDOW:
        *look = B_MODAL_WINDOW_LOOK;
        *feel = B_MODAL_APP_WINDOW_FEEL;
        break;
    case B_DOCUMENT_WINDOW:
        *look = B_DOCUMENT_WINDOW_LOOK;
        break;
    case B_BORDERED_WINDOW:
        *look = B_BORDERED_WINDOW_LOOK;
        break;
    case B_FLOATING_WINDOW:
        *look = B_FLOATING_WINDOW_LOOK;
        *feel = B_FLOATING_APP_WINDOW_FEEL;
        break;
    case B_UNTYPED_WINDOW:
    case B_TITLED_WINDOW:
    default:
        *look = B_TITLED_WINDOW_LOOK;
        break;
    }
}

} // namespace

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspace)
    : BLooper(title), fTop(nullptr), fFocus(nullptr) {
    Init(frame, title, look, feel, flags, workspace);
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title), fTop(nullptr), fFocus(nullptr) {
    window_look look;
    window_feel feel;
    TypeToLookAndFeel(type, &look, &feel);
    Init(frame, title, look, feel, flags, workspace);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                   uint32 workspace) {
    {
        std::lock_guard guard(ServerLock());
        WindowState& state = Core()->window;
        state.isWindow = true;
        state.title = title ? title : "";
        state.frame = frame;
        state.look = look;
        state.feel = feel;
        state.flags = flags;
        state.workspaces = workspace;
        CountWindow(+1);
    }
    fTop = new BView(Bounds(), "top view", B_FOLLOW_ALL, 0);
    fTop->fWindow = this;
    fTop->SetLooper(this);
}

BWindow::~BWindow() {
    fFocus = nullptr;
    BView* views = fTop;
    fTop = nullptr;
    views->fWindow = nullptr;
    delete views;
}

void BWindow::MessageReceived(BMessage* message) {
    BLooper::MessageReceived(message);
}

bool BWindow::QuitRequested() {
    return true;
}

void BWindow::Quit() {
    BLooper::Quit();
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler) {
    BLooper::DispatchMessage(message, handler);
}

void BWindow::Show() {
    Lock();
    bool start;
    {
        std::lock_guard guard(ServerLock());
        WindowState& state = Core()->window;
        state.calls.push_back(WindowCall::Show);
        state.hideLevel--;
        state.onScreen = true;
        start = !IsRunning();
    }
    if (start)
        Run();
    Unlock();
}

void BWindow::Hide() {
    std::lock_guard guard(ServerLock());
    WindowState& state = Core()->window;
    state.calls.push_back(WindowCall::Hide);
    state.hideLevel++;
}

void BWindow::Minimize(bool minimize) {
    std::lock_guard guard(ServerLock());
    WindowState& state = Core()->window;
    state.calls.push_back(minimize ? WindowCall::Minimize : WindowCall::Unminimize);
    state.minimized = minimize;
}

bool BWindow::IsHidden() const {
    std::lock_guard guard(ServerLock());
    return Core()->window.hideLevel > 0;
}

bool BWindow::IsMinimized() const {
    std::lock_guard guard(ServerLock());
    return Core()->window.minimized;
}

BRect BWindow::Frame() const {
    std::lock_guard guard(ServerLock());
    return Core()->window.frame;
}

BRect BWindow::Bounds() const {
    BRect frame = Frame();
    return BRect(0, 0, frame.Width(), frame.Height());
}

status_t BWindow::SetFlags(uint32 flags) {
    std::lock_guard guard(ServerLock());
    Core()->window.flags = flags;
    return B_OK;
}

void BWindow::AddChild(BView* child, BView* sibling) {
    Lock();
    fTop->AddChild(child, sibling);
    Unlock();
}

bool BWindow::RemoveChild(BView* child) {
    Lock();
    bool removed = fTop->RemoveChild(child);
    Unlock();
    return removed;
}

int32 BWindow::CountChildren() const {
    return fTop->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const {
    return fTop->ChildAt(index);
}

namespace {

BView* FindIn(BView* view, const char* name) {
    for (int32 i = 0; i < view->CountChildren(); i++) {
        BView* child = view->ChildAt(i);
        if (child->Name() && strcmp(child->Name(), name) == 0)
            return child;
        if (BView* found = FindIn(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

void BWindow::SetFocus(BView* view) {
    fFocus = view;
}

void BWindow::ForgetView(BView* view) {
    for (BView* v = fFocus; v; v = v->Parent())
        if (v == view) {
            fFocus = nullptr;
            return;
        }
}
