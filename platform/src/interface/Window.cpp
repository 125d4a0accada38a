// Windows. What the desktop shows of a window (title, frame, hide level, the calls it
// received) lives in the server's books under the server lock, so the desktop can
// read it from any thread; the views belong to the window's thread and its lock.

#include "app/Server.h"
#include "interface/Canvas.h"
#include "testing/Instrumentation.h"

#include <Button.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include <cstring>

using namespace BPrivate;

namespace {

// Runs a window: it fills in the server's record, owns a canvas and a top view that holds the
// added views, and routes mouse, wheel and key messages to them. What the desktop reads sits in
// Core()->window under the server lock, while focus, mouse and default button pointers stay in the
// window object. Methods that need both locks take the window's first and the server's inside it.
// ForgetView clears the pointers to views that leave the window.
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
    : BLooper(title), fTop(nullptr), fFocus(nullptr), fDefaultButton(nullptr), fMouseView(nullptr),
      fLastMouseView(nullptr), fCanvas(nullptr) {
    Init(frame, title, look, feel, flags, workspace);
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title), fTop(nullptr), fFocus(nullptr), fDefaultButton(nullptr), fMouseView(nullptr),
      fLastMouseView(nullptr), fCanvas(nullptr) {
    window_look look;
    window_feel feel;
    TypeToLookAndFeel(type, &look, &feel);
    Init(frame, title, look, feel, flags, workspace);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                   uint32 workspace) {
    {
        // The block gives up the server lock before the calls to Bounds() below, which take it
        // themselves through Frame().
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
    Core()->pixels = std::make_shared<PublishedPixels>();
    fCanvas = new WindowCanvas;
    fCanvas->bounds = Bounds();
    // The canvas gets the same PublishedPixels object that Core() holds, so it has to be created
    // first.
    fCanvas->published = Core()->pixels;
    // The top view's frame starts at 0, 0, which makes its coordinates those of the window. It is
    // linked by hand instead of through AttachTo, and the views added under it are attached by
    // BView::AddChild.
    fTop = new BView(Bounds(), "top view", B_FOLLOW_ALL, 0);
    fTop->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    fTop->fWindow = this;
    fTop->SetLooper(this);
    fTop->SetNextHandler(this);
}

// The pointers are cleared before the views are deleted, because the views' destructors still call
// ForgetView, which then finds nothing to compare. The top view loses its window first and so
// skips that call. The canvas goes after the views.
BWindow::~BWindow() {
    fFocus = nullptr;
    fDefaultButton = nullptr;
    fMouseView = fLastMouseView = nullptr;
    BView* views = fTop;
    fTop = nullptr;
    views->fWindow = nullptr;
    delete views;
    delete fCanvas;
    fCanvas = nullptr;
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
    // Only input addressed to the window itself is routed. A message meant for another handler, or
    // of another kind, takes the looper's usual way.
    if (message && handler == this) {
        switch (message->what) {
        case B_MOUSE_DOWN:
        case B_MOUSE_MOVED:
        case B_MOUSE_UP:
            DispatchMouse(message);
            return;
        case B_KEY_DOWN:
            DispatchKey(message);
            return;
        case B_MOUSE_WHEEL_CHANGED:
            DispatchWheel(message);
            return;
        default:
            break;
        }
    }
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
        // Only a Show that finds the looper not running starts it; later ones just change the
        // window's record.
        start = !IsRunning();
    }
    if (start) {
        // The whole window is marked for drawing before its loop starts.
        InvalidateWindowRect(Bounds());
        Run();
    }
    Unlock();
    // Called after both locks are given up, as the other methods here also do.
    NotifyDesktopChange();
}

// Hides are counted: from level 0, two calls give 2, and one Show leaves 1, which is still hidden.
// The looper keeps running.
void BWindow::Hide() {
    {
        std::lock_guard guard(ServerLock());
        WindowState& state = Core()->window;
        state.calls.push_back(WindowCall::Hide);
        state.hideLevel++;
    }
    NotifyDesktopChange();
}

// Kept apart from the hide level, so a window can be minimized without IsHidden() being true.
void BWindow::Minimize(bool minimize) {
    {
        std::lock_guard guard(ServerLock());
        WindowState& state = Core()->window;
        state.calls.push_back(minimize ? WindowCall::Minimize : WindowCall::Unminimize);
        state.minimized = minimize;
    }
    NotifyDesktopChange();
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

// Works on one copy of the frame, so width and height belong to the same moment.
BRect BWindow::Bounds() const {
    BRect frame = Frame();
    return BRect(0, 0, frame.Width(), frame.Height());
}

// No view is touched, since their coordinates are relative to the window.
void BWindow::MoveTo(BPoint where) {
    {
        std::lock_guard guard(ServerLock());
        Core()->window.frame.OffsetTo(where);
    }
    NotifyDesktopChange();
}

void BWindow::ResizeTo(float width, float height) {
    Lock();
    {
        std::lock_guard guard(ServerLock());
        BRect& frame = Core()->window.frame;
        frame.right = frame.left + width;
        frame.bottom = frame.top + height;
    }
    // Must follow the change to the frame, as Bounds() reads it. The top view and the canvas take
    // the new size together, and the whole window is drawn again.
    fTop->fFrame = Bounds();
    fCanvas->bounds = Bounds();
    InvalidateWindowRect(Bounds());
    Unlock();
    NotifyDesktopChange();
}

status_t BWindow::SetFlags(uint32 flags) {
    std::lock_guard guard(ServerLock());
    Core()->window.flags = flags;
    return B_OK;
}

// BView::AddChild locks the window a second time; a looper's lock may be nested in its thread. The
// top view becomes the parent and deletes the children it still has when it goes.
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

// Null takes the focus away from every view. The old and the new view are both invalidated, after
// fFocus has changed, so that their next Draw sees the new state.
void BWindow::SetFocus(BView* view) {
    BView* old = fFocus;
    if (old == view)
        return;
    fFocus = view;
    if (old)
        old->Invalidate();
    if (view)
        view->Invalidate();
}

namespace {

// True when view is inside (or is) ancestor.
bool Within(const BView* view, const BView* ancestor) {
    // A null view gives false at once, so ForgetView can pass pointers that are not set.
    for (const BView* v = view; v; v = v->Parent())
        if (v == ancestor)
            return true;
    return false;
}

// Searches the whole subtree, not just the direct children.
bool HasNavigableChild(const BView* view) {
    for (int32 i = 0; i < view->CountChildren(); i++) {
        const BView* child = view->ChildAt(i);
        if ((child->Flags() & B_NAVIGABLE) || HasNavigableChild(child))
            return true;
    }
    return false;
}

// Depth first, parents before children. A navigable view that holds navigable views
// is a group: the focus goes to its members, not to it.
void CollectNavigable(BView* view, std::vector<BView*>& out) {
    for (int32 i = 0; i < view->CountChildren(); i++) {
        BView* child = view->ChildAt(i);
        // A navigable box with two navigable buttons adds just the buttons. The search goes on
        // below every child, navigable or not.
        if ((child->Flags() & B_NAVIGABLE) && !HasNavigableChild(child))
            out.push_back(child);
        CollectNavigable(child, out);
    }
}

// The point is in view's coordinates and is shifted into the child's on the way down: (30, 30) in
// a child at (20, 10) becomes (10, 20). The first child hit decides; the ones under it are not
// tried. If no child is hit, the view itself is the answer.
BView* Deepest(BView* view, BPoint point) {
    // Later children lie over earlier ones.
    for (int32 i = view->CountChildren() - 1; i >= 0; i--) {
        BView* child = view->ChildAt(i);
        if (child->Frame().Contains(point)) {
            BPoint inner(point.x - child->Frame().left, point.y - child->Frame().top);
            return Deepest(child, inner);
        }
    }
    return view;
}

} // namespace

// Compares through Within, so removing a container also clears pointers to views deep inside it.
// The parent links between them must still be in place at the call, which is why RemoveChild
// clears fParent only after detaching.
void BWindow::ForgetView(BView* view) {
    if (Within(fFocus, view))
        fFocus = nullptr;
    if (Within(fMouseView, view))
        fMouseView = nullptr;
    if (Within(fLastMouseView, view))
        fLastMouseView = nullptr;
    if (Within(fDefaultButton, view))
        fDefaultButton = nullptr;
}

// The point is in window coordinates. The bare top view counts as no view, so a click on the
// background gives null.
BView* BWindow::FindView(BPoint point) const {
    if (!fTop || !Bounds().Contains(point))
        return nullptr;
    BView* found = Deepest(fTop, point);
    return found == fTop ? nullptr : found;
}

void BWindow::SetDefaultButton(BButton* button) {
    if (button == fDefaultButton)
        return;
    BButton* old = fDefaultButton;
    fDefaultButton = button;
    if (old)
        old->Invalidate();
    if (button)
        button->Invalidate();
}

std::vector<BView*> BWindow::NavigableViews() const {
    std::vector<BView*> out;
    if (fTop)
        CollectNavigable(fTop, out);
    return out;
}

void BWindow::Navigate(bool backward) {
    std::vector<BView*> views = NavigableViews();
    if (views.empty())
        return;
    auto count = static_cast<int64_t>(views.size());
    int64_t at = -1;
    for (int64_t i = 0; i < count; i++)
        if (views[static_cast<size_t>(i)] == fFocus)
            at = i;
    // If no listed view has the focus, moving starts at the first view, or at the last when going
    // backward. Otherwise it wraps around; count is added because % keeps the sign in C++: from 0
    // backward among 3 views, -1 % 3 is -1, plus 3 is 2, the last view.
    int64_t next;
    if (at < 0)
        next = backward ? count - 1 : 0;
    else
        next = ((at + (backward ? -1 : 1)) % count + count) % count;
    views[static_cast<size_t>(next)]->MakeFocus(true);
}

void BWindow::DispatchMouse(BMessage* message) {
    BPoint where;
    if (message->FindPoint("where", &where) != B_OK)
        return;
    int32 buttons = 0;
    message->FindInt32("buttons", &buttons);
    BView* under = FindView(where);
    // From press to release the pressed view gets the mouse messages, wherever the pointer is.
    BView* target = fMouseView ? fMouseView : under;
    switch (message->what) {
    case B_MOUSE_DOWN:
        if (!fMouseView)
            fMouseView = under;
        if (target)
            target->MouseDown(target->ConvertFromWindow(where));
        break;
    case B_MOUSE_MOVED: {
        // The view left behind is told so only while no view holds the mouse.
        if (!fMouseView && fLastMouseView && fLastMouseView != under)
            fLastMouseView->MouseMoved(fLastMouseView->ConvertFromWindow(where), B_EXITED_VIEW,
                                       nullptr);
        if (target) {
            BPoint local = target->ConvertFromWindow(where);
            bool inside = target->Bounds().Contains(local);
            uint32 transit;
            // While a view holds the mouse, the target can differ from the view last under the
            // pointer. Dragging out of A over B gives A B_OUTSIDE_VIEW with each move, and coming
            // back from B gives B_ENTERED_VIEW.
            if (target == fLastMouseView)
                transit = inside ? B_INSIDE_VIEW : B_OUTSIDE_VIEW;
            else
                transit = inside ? B_ENTERED_VIEW : B_OUTSIDE_VIEW;
            // The hook may remove views; the window forgets them as they go.
            target->MouseMoved(local, transit, nullptr);
        }
        break;
    }
    case B_MOUSE_UP:
        if (target)
            target->MouseUp(target->ConvertFromWindow(where));
        // Cleared after MouseUp, so the pressed view also hears of a release outside it.
        fMouseView = nullptr;
        break;
    default:
        break;
    }
    fLastMouseView = under;
}

void BWindow::DispatchWheel(BMessage* message) {
    // The view under the pointer: the message's point, else where the mouse was last.
    BPoint where;
    BView* under = message->FindPoint("where", &where) == B_OK ? FindView(where) : fLastMouseView;
    // Calls the looper's version directly: the view gets the whole message, not a hook call. A
    // point over the background finds no view and the message is dropped, without falling back on
    // the last one.
    if (under)
        BLooper::DispatchMessage(message, under);
}

void BWindow::DispatchKey(BMessage* message) {
    const char* bytes = nullptr;
    char single[2] = {0, 0};
    // Without a usable string, the single byte stands in, ended by the zero already in the array.
    if (message->FindString("bytes", &bytes) != B_OK || !bytes || !*bytes) {
        int8 byte = 0;
        if (message->FindInt8("byte", &byte) != B_OK)
            return;
        single[0] = static_cast<char>(byte);
        bytes = single;
    }
    int32 modifiers = 0;
    message->FindInt32("modifiers", &modifiers);
    auto length = static_cast<int32>(strlen(bytes));
    // Reached with 0 when the single byte was zero: such a key has no text to pass on.
    if (length == 0)
        return;
    // Tab, alone or with Shift for backward, moves the focus and never reaches a view. With
    // Command, Control or Option it goes on like any other key.
    if (bytes[0] == B_TAB && !(modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY))) {
        Navigate(modifiers & B_SHIFT_KEY);
        return;
    }
    // The default button takes Enter even when another view has the focus.
    if (bytes[0] == B_ENTER && fDefaultButton) {
        fDefaultButton->KeyDown(bytes, length);
        return;
    }
    // Without a focus the key is dropped. The length counts bytes, so one UTF-8 character may give
    // more than 1.
    if (fFocus)
        fFocus->KeyDown(bytes, length);
}
