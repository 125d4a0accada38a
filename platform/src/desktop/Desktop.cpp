// The desktop: reads windows from the server's books and views under the window's
// lock, and delivers user actions as tasks in the window's thread.

#include "app/Server.h"

#include <Alert.h>
#include <Button.h>
#include <Desktop.h>
#include <DesktopRobot.h>
#include <Message.h>
#include <Slider.h>
#include <TextView.h>
#include <View.h>
#include <Window.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>

namespace BPrivate {

// The functions below reach these members of the kit's classes through this struct and not
// directly.
struct DesktopAccess {
    static BPoint PointForValue(const BSlider* slider, int32 value) {
        return slider->PointForValue(value);
    }
    static void Press(BButton* button) { button->UserPress(); }
    static void Redraw(BWindow* window) { window->InvalidateWindowRect(window->Bounds()); }
    static void DrawPending(BWindow* window) { window->DrawPending(); }
    static const std::vector<text_run>& Runs(const BTextView* view) { return view->Runs(); }
};

namespace {

std::mutex gScreenLock;
// The edges of a BRect are inclusive, so this is a screen of 1024 by 768 pixels.
BRect gScreenFrame(0, 0, 1023, 767);

std::atomic<double> gScale{1.0};

std::mutex gListenerLock;
// Shared, so that NotifyDesktopChange can take a reference under the lock and call the listener
// after releasing it.
std::shared_ptr<const desktop::ChangeListener> gListener;
// Says whether a listener is set, so that DesktopWatched can answer without taking gListenerLock.
std::atomic<bool> gWatched{false};

// Has every window draw itself anew, in its own thread.
void RedrawAll() {
    // Windows() returns a list taken under the server lock and then releases it, which leaves the
    // lock free for the lookup and the Post below. A window that has quit since then is skipped.
    for (const desktop::WindowInfo& w : desktop::Windows()) {
        std::shared_ptr<LooperCore> core;
        {
            std::lock_guard guard(ServerLock());
            core = FindLooper(w.id);
        }
        if (!core)
            continue;
        QueueEntry entry;
        // The task holds the core and reads its looper only when it runs, since the window may
        // have changed or gone by then.
        entry.task = [core] {
            if (auto* window = static_cast<BWindow*>(core->looper))
                DesktopAccess::Redraw(window);
        };
        Post(w.id, std::move(entry));
    }
}

// In microseconds, the unit of Completion::Wait: 10000000 is ten seconds.
constexpr bigtime_t kActionTimeout = 10000000; // a busy machine may be slow, never this slow

// Call with the server lock held, which guards the window state. The info tells whether hideLevel
// is above zero and not the level itself: levels 1 and 2 both read as hidden.
desktop::WindowInfo InfoOf(const LooperCore& core) {
    const WindowState& s = core.window;
    return {core.token, s.title,      s.frame,         s.look,     s.feel,
            s.flags,    s.workspaces, s.hideLevel > 0, s.minimized};
}

// Call with the server lock held. Narrower than FindLooper: a plain looper, or a window that has
// not been shown for the first time, counts as not found.
std::shared_ptr<LooperCore> FindWindow(int32 id) {
    auto core = FindLooper(id);
    if (!core || !core->window.isWindow || !core->window.onScreen)
        return nullptr;
    return core;
}

// Runs f with the window's lock held while the window is alive; false when it is gone.
template <typename F> bool WithWindow(int32 id, F f) {
    // The server lock is given up before the window's lock is taken. RunLoop takes the server lock
    // while it holds the looper's lock, so waiting here for the second with the first held could
    // deadlock.
    std::shared_ptr<LooperCore> core;
    {
        std::lock_guard guard(ServerLock());
        core = FindWindow(id);
    }
    if (!core)
        return false;
    LockLooper(*core);
    bool alive;
    {
        std::lock_guard guard(ServerLock());
        // Asked again because the window may have quit while this thread waited for its lock. A
        // running looper is deleted under that same lock, so one found alive here stays until the
        // lock is released.
        alive = core->alive;
    }
    if (alive)
        f(*static_cast<BWindow*>(core->looper));
    // Unlocks through the core, which the local shared pointer keeps alive even when the window
    // itself is gone.
    UnlockLooper(*core);
    return alive;
}

// Goes depth first and calls f on a view before its children, so a parent's token has been
// reported by the time a child names it. The window's lock must be held to keep the tree still.
template <typename F> void Walk(BView* view, int32 parent, int32 depth, F& f) {
    for (int32 i = 0; i < view->CountChildren(); i++) {
        BView* child = view->ChildAt(i);
        int32 token;
        {
            std::lock_guard guard(ServerLock());
            // The server lock covers just this lookup, so f runs without it and may take it.
            token = HandlerToken(child);
        }
        f(child, token, parent, depth);
        Walk(child, token, depth + 1, f);
    }
}

// Views directly in the window get parent 0, which is no view's token, and depth 0. With view 5 in
// the window and view 6 inside it, f is called with (5, 0, 0) and then (6, 5, 1) as token, parent
// and depth.
template <typename F> void WalkWindow(BWindow& window, F f) {
    for (int32 i = 0; i < window.CountChildren(); i++) {
        BView* child = window.ChildAt(i);
        int32 token;
        {
            std::lock_guard guard(ServerLock());
            token = HandlerToken(child);
        }
        f(child, token, 0, 0);
        Walk(child, token, 1, f);
    }
}

desktop::SliderInfo SliderInfoOf(BSlider* s, int32 token) {
    desktop::SliderInfo info{};
    info.id = token;
    // A view may have no name, and a std::string cannot be made from a null pointer.
    info.name = s->Name() ? s->Name() : "";
    info.label = s->Label();
    info.frame = s->Frame();
    info.resizingMode = s->ResizingMode();
    info.flags = s->Flags();
    info.value = s->Value();
    s->GetLimits(&info.minimum, &info.maximum);
    info.posture = s->Orientation();
    info.thumbStyle = s->Style();
    info.hashMarks = s->HashMarks();
    info.hashMarkCount = s->HashMarkCount();
    info.barThickness = s->BarThickness();
    info.keyIncrement = s->KeyIncrementValue();
    info.hasModificationMessage = s->ModificationMessage() != nullptr;
    info.focus = s->IsFocus();
    // The bar and the thumb are converted to window coordinates, the ones that PostMouse takes;
    // frame above stays as the slider reports it.
    info.barFrame = s->ConvertToWindow(s->BarFrame());
    info.thumbFrame = s->ConvertToWindow(s->ThumbFrame());
    return info;
}

// The caller owns the message and must pass it on to PostTo or Deliver, both of which see to its
// deletion.
BMessage* MouseMessage(uint32 what, BPoint where, uint32 buttons, uint32 modifiers) {
    auto* message = new BMessage(what);
    message->AddInt64("when", system_time());
    message->AddPoint("where", where);
    message->AddInt32("buttons", static_cast<int32>(buttons));
    message->AddInt32("modifiers", static_cast<int32>(modifiers));
    // A press is reported as a single click, however soon it follows the last one.
    if (what == B_MOUSE_DOWN)
        message->AddInt32("clicks", 1);
    if (what == B_MOUSE_MOVED)
        message->AddInt32("be:transit", B_INSIDE_VIEW);
    return message;
}

// Takes over the message whether or not it succeeds. True means that it was queued, not that the
// window has handled it.
bool PostTo(int32 window, BMessage* message) {
    {
        std::lock_guard guard(ServerLock());
        // Post alone would accept any live looper; this check confines input to windows that have
        // been shown.
        if (!FindWindow(window)) {
            delete message;
            return false;
        }
    }
    QueueEntry entry;
    // From here the entry owns the message, so its destructor deletes it if Post fails.
    entry.message = message;
    return Post(window, std::move(entry)) == B_OK;
}

// Hands the window an input message as its loop would (the window's thread).
void Deliver(BWindow& window, BMessage* message) {
    // Goes straight to DispatchMessage and past the queue, so the message has been dispatched on
    // return. DispatchMessage does not take the message over, hence the delete.
    window.DispatchMessage(message, &window);
    delete message;
}

// A person's drag of the slider's thumb to the value: press on the thumb's centre, move
// to the value's point, let go there; one message after the other, in the window's
// thread, through the window's own input handling.
void DeliverDrag(BWindow& window, const BSlider* slider, int32 value) {
    int32 minimum, maximum;
    slider->GetLimits(&minimum, &maximum);
    // A value beyond the slider's limits drags to the nearer end: with limits 0 and 100, 150
    // becomes 100.
    value = std::clamp(value, minimum, maximum);
    // Both points are worked out before the press, while the slider still has its old value, and
    // turned from the slider's coordinates into the window's.
    BPoint from = slider->ConvertToWindow(DesktopAccess::PointForValue(slider, slider->Value()));
    BPoint to = slider->ConvertToWindow(DesktopAccess::PointForValue(slider, value));
    Deliver(window, MouseMessage(B_MOUSE_DOWN, from, B_PRIMARY_MOUSE_BUTTON, 0));
    Deliver(window, MouseMessage(B_MOUSE_MOVED, to, B_PRIMARY_MOUSE_BUTTON, 0));
    // The release carries no buttons, as the one that was held is now up.
    Deliver(window, MouseMessage(B_MOUSE_UP, to, 0, 0));
}

// The same byte fills the key, raw_char, byte and bytes fields. The caller owns the message.
BMessage* KeyMessage(int32 byte, uint32 modifiers) {
    auto* message = new BMessage(B_KEY_DOWN);
    char bytes[2] = {static_cast<char>(byte), 0};
    message->AddInt64("when", system_time());
    message->AddInt32("modifiers", static_cast<int32>(modifiers));
    message->AddInt32("key", byte);
    message->AddInt32("raw_char", byte);
    // The field is a signed 8-bit one, so a byte above 127 goes in as a negative number: 200 is
    // stored as -56, while "key" keeps 200.
    message->AddInt8("byte", static_cast<int8>(byte));
    message->AddString("bytes", bytes);
    return message;
}

// Runs the task in the window's thread, then waits until the window has handled
// what the task caused.
bool Act(int32 window, const std::function<bool(BWindow&)>& action) {
    // Shared with the task, because the task may still run, and write its result, after this
    // function has given up waiting.
    auto ok = std::make_shared<bool>(false);
    auto task = [window, action, ok] {
        std::shared_ptr<LooperCore> core;
        {
            std::lock_guard guard(ServerLock());
            // Looked up anew inside the task, as the window may have left the live list after the
            // check below.
            core = FindLooper(window);
        }
        if (core && core->looper)
            *ok = action(*static_cast<BWindow*>(core->looper));
    };
    {
        std::lock_guard guard(ServerLock());
        // Fails early for a window that is not on screen, which RunInLooper would accept.
        if (!FindWindow(window))
            return false;
    }
    if (!RunInLooper(window, task, kActionTimeout))
        return false;
    // Messages that the action posted to the window lie in its queue ahead of Sync's task, so Sync
    // returns after they were handled. A failed action caused nothing to wait for. Act must not be
    // called from the window's own thread, which would be waiting for itself.
    return *ok && desktop::Sync(window);
}

desktop::WindowCall DesktopCall(WindowCall call) {
    switch (call) {
    case WindowCall::Show:
        return desktop::WindowCall::Show;
    case WindowCall::Hide:
        return desktop::WindowCall::Hide;
    case WindowCall::Minimize:
        return desktop::WindowCall::Minimize;
    case WindowCall::Unminimize:
        // Leaves the switch for the return below, which gives the function a value on every path.
        break;
    }
    return desktop::WindowCall::Unminimize;
}

// The focused slider's drag, in the window's thread; value gives the value to drag to
// from the slider's current one.
bool DragFocused(int32 window, const std::function<int32(int32)>& value) {
    // The focus and the current value are both read in the window's thread, right before the drag,
    // so nothing that the window handles can change them in between.
    return Act(window, [value](BWindow& w) {
        auto* slider = dynamic_cast<BSlider*>(w.CurrentFocus());
        if (!slider)
            return false;
        DeliverDrag(w, slider, value(slider->Value()));
        return true;
    });
}

} // namespace

BRect MainScreenFrame() {
    std::lock_guard guard(gScreenLock);
    return gScreenFrame;
}

double DesktopScale() {
    // Relaxed order is enough, since the number stands alone and no other data is read on the
    // strength of it.
    return gScale.load(std::memory_order_relaxed);
}

bool DesktopWatched() {
    return gWatched.load(std::memory_order_relaxed);
}

void NotifyDesktopChange() {
    // The listener is called with gListenerLock released, so it may itself call SetChangeListener.
    // A listener that is being replaced can therefore still get a call that had already begun, and
    // this reference keeps it alive until that call ends.
    std::shared_ptr<const desktop::ChangeListener> listener;
    {
        std::lock_guard guard(gListenerLock);
        listener = gListener;
    }
    if (listener && *listener)
        (*listener)();
}

} // namespace BPrivate

using namespace BPrivate;

namespace desktop {

std::vector<WindowInfo> Windows() {
    std::lock_guard guard(ServerLock());
    std::vector<WindowInfo> out;
    // The live list is ordered by token, and tokens only grow, so the windows come out oldest
    // first.
    for (const auto& core : LiveLoopers())
        if (core->window.isWindow && core->window.onScreen)
            out.push_back(InfoOf(*core));
    return out;
}

bool GetWindow(int32 window, WindowInfo* info) {
    std::lock_guard guard(ServerLock());
    auto core = FindWindow(window);
    if (!core)
        return false;
    // With a null info the call just tells whether the window is there.
    if (info)
        *info = InfoOf(*core);
    return true;
}

std::vector<WindowInfo> WindowsTitled(const std::string& title) {
    std::vector<WindowInfo> out;
    // The whole title must match, and several windows may share it.
    for (auto& info : Windows())
        if (info.title == title)
            out.push_back(info);
    return out;
}

std::vector<ViewInfo> Views(int32 window) {
    std::vector<ViewInfo> out;
    // Views come parents first, as the walk meets them. The list is empty both for a window
    // without views and for one that is gone.
    WithWindow(window, [&](BWindow& w) {
        WalkWindow(w, [&](BView* v, int32 token, int32 parent, int32 depth) {
            out.push_back({token, parent, depth, v->Name() ? v->Name() : "", v->Frame(),
                           v->ResizingMode(), v->Flags(), v->ViewColor(), v->IsFocus(),
                           dynamic_cast<BSlider*>(v) != nullptr});
        });
    });
    return out;
}

std::vector<SliderInfo> Sliders(int32 window) {
    std::vector<SliderInfo> out;
    WithWindow(window, [&](BWindow& w) {
        WalkWindow(w, [&](BView* v, int32 token, int32, int32) {
            // The walk covers the whole tree, so sliders nested inside other views are found too.
            if (auto* slider = dynamic_cast<BSlider*>(v))
                out.push_back(SliderInfoOf(slider, token));
        });
    });
    return out;
}

// If several sliders share the label, the first that the walk meets wins. *info is written only
// when one is found.
bool FindSlider(int32 window, const std::string& label, SliderInfo* info) {
    for (auto& slider : Sliders(window))
        if (slider.label == label) {
            if (info)
                *info = slider;
            return true;
        }
    return false;
}

std::vector<WindowCall> Calls(int32 window) {
    std::lock_guard guard(ServerLock());
    // Uses FindLooper and not FindWindow, so calls recorded before a window first came on screen
    // can be read as well.
    auto core = FindLooper(window);
    std::vector<WindowCall> calls;
    if (core && core->window.isWindow)
        for (BPrivate::WindowCall call : core->window.calls)
            calls.push_back(DesktopCall(call));
    return calls;
}

bool DragSlider(int32 window, int32 slider, int32 value) {
    return Act(window, [window, slider, value](BWindow& w) {
        BHandler* handler;
        {
            std::lock_guard guard(ServerLock());
            // The token is looked up together with the window's, so a view that has been deleted
            // or sits in another window gives null.
            handler = HandlerForToken(slider, window);
        }
        // The cast yields null for a null handler as well as for a view of another class, so one
        // test covers both.
        auto* target = dynamic_cast<BSlider*>(handler);
        if (!target)
            return false;
        DeliverDrag(w, target, value);
        return true;
    });
}

bool DragFocusedSliderTo(int32 window, int32 value) {
    return DragFocused(window, [value](int32) { return value; });
}

bool DragFocusedSliderBy(int32 window, int32 delta) {
    return DragFocused(window, [delta](int32 now) {
        // The sum is formed in 64 bits and then clamped, because it can pass the 32-bit range:
        // 2147483647 plus 1 stays 2147483647. DeliverDrag then narrows it to the slider's own
        // limits.
        return static_cast<int32>(
            std::clamp<int64>(static_cast<int64>(now) + delta, INT32_MIN, INT32_MAX));
    });
}

// The change is made in the window's thread, and Act returns once the window has also handled what
// followed from it.
bool Focus(int32 window, int32 view) {
    return Act(window, [window, view](BWindow&) {
        BHandler* handler;
        {
            std::lock_guard guard(ServerLock());
            handler = HandlerForToken(view, window);
        }
        auto* target = dynamic_cast<BView*>(handler);
        if (!target)
            return false;
        target->MakeFocus(true);
        return true;
    });
}

bool PressKey(int32 window, char key, uint32 modifiers) {
    return Act(window, [key, modifiers](BWindow& w) {
        // Tab moves the focus whether or not a view has it; other keys need the focus.
        if (!w.CurrentFocus() && key != B_TAB)
            return false;
        // Delivered within the task, so the key is handled in the same step as the focus check
        // above; PostKey, in contrast, just queues it.
        Deliver(w, KeyMessage(key, modifiers));
        return true;
    });
}

bool PostMouse(int32 window, uint32 what, BPoint where, uint32 buttons, uint32 modifiers) {
    // Other codes are refused before a message is made, so there is nothing to free.
    if (what != B_MOUSE_DOWN && what != B_MOUSE_MOVED && what != B_MOUSE_UP)
        return false;
    return PostTo(window, MouseMessage(what, where, buttons, modifiers));
}

// Returns as soon as the key is queued, and unlike PressKey does not ask whether a view has the
// focus.
bool PostKey(int32 window, int32 byte, uint32 modifiers) {
    return PostTo(window, KeyMessage(byte, modifiers));
}

bool PostWheel(int32 window, BPoint where, float dx, float dy) {
    auto* message = new BMessage(B_MOUSE_WHEEL_CHANGED);
    message->AddInt64("when", system_time());
    message->AddFloat("be:wheel_delta_x", dx);
    message->AddFloat("be:wheel_delta_y", dy);
    // The kit's wheel message has no point; the window takes the view under this one.
    message->AddPoint("where", where);
    return PostTo(window, message);
}

bool Snapshot(int32 window, Pixels* out) {
    // Nobody watches: the window has drawn nothing since it changed; it draws now.
    if (!DesktopWatched() &&
        !RunInLooper(
            window,
            [window] {
                std::shared_ptr<LooperCore> core;
                {
                    std::lock_guard guard(ServerLock());
                    core = FindLooper(window);
                }
                if (core && core->looper)
                    DesktopAccess::DrawPending(static_cast<BWindow*>(core->looper));
            },
            kActionTimeout))
        return false;
    std::shared_ptr<PublishedPixels> pixels;
    {
        std::lock_guard guard(ServerLock());
        auto core = FindWindow(window);
        if (!core)
            return false;
        // Only the pointer is taken under the server lock. The pixels are then copied under their
        // own lock, so a large copy does not hold up the messengers and loopers that need the
        // server lock.
        pixels = core->pixels;
    }
    if (!pixels)
        return false;
    std::lock_guard guard(pixels->lock);
    // A serial of 0 means that no drawing has been published yet.
    if (pixels->serial == 0)
        return false;
    // Serials are unique in the process: pixels that already hold this drawing (a front
    // end keeps one per window) need no copy.
    if (out && out->serial != pixels->serial) {
        // All fields are copied under one hold of the lock, so the size, the stride and the bytes
        // belong to the same drawing.
        out->width = pixels->width;
        out->height = pixels->height;
        out->stride = pixels->stride;
        out->data.assign(pixels->data.begin(), pixels->data.end());
        out->serial = pixels->serial;
    }
    return true;
}

void SetScale(double scale) {
    // The scale is kept between a quarter and eight: 10 becomes 8, and 0 becomes 0.25.
    scale = std::clamp(scale, 0.25, 8.0);
    // exchange returns the previous scale, so setting the same one again redraws nothing.
    if (gScale.exchange(scale) == scale)
        return;
    // Every window draws itself anew at the new size, in its own thread.
    RedrawAll();
}

double Scale() {
    return DesktopScale();
}

void SetChangeListener(ChangeListener listener) {
    // An empty function becomes a null pointer, which is how a listener is removed.
    auto next = listener ? std::make_shared<const ChangeListener>(std::move(listener)) : nullptr;
    bool watched = next != nullptr;
    {
        std::lock_guard guard(gListenerLock);
        // The listener is in place before gWatched turns true, so windows that draw because they
        // are watched find someone to tell. The exchange below redraws only on the step from
        // unwatched to watched, not when one listener replaces another.
        gListener = std::move(next);
    }
    // Windows that changed while nobody watched draw now.
    if (watched && !gWatched.exchange(true))
        RedrawAll();
    gWatched = watched;
}

std::vector<int32> Alerts() {
    std::vector<int32> out;
    // Works through a list taken beforehand, locking one window at a time; one that closes
    // meanwhile is left out.
    for (const auto& w : Windows())
        WithWindow(w.id, [&](BWindow& window) {
            if (dynamic_cast<BAlert*>(&window))
                out.push_back(w.id);
        });
    return out;
}

// Returns false, with *info untouched, when the window is gone or is not an alert, and also when
// info is null.
bool GetAlert(int32 window, AlertInfo* info) {
    bool found = false;
    WithWindow(window, [&](BWindow& w) {
        auto* alert = dynamic_cast<BAlert*>(&w);
        if (!alert || !info)
            return;
        found = true;
        // Filled in a local and assigned at the end, so nothing from an earlier alert lingers in
        // *info.
        AlertInfo out{};
        out.id = window;
        out.type = alert->Type();
        out.buttonWidth = alert->ButtonWidth();
        for (int32 i = 0; i < alert->CountButtons(); i++)
            out.buttons.push_back(alert->ButtonAt(i)->Label());
        // The text fields keep their empty defaults when the alert has no text view.
        if (BTextView* text = alert->TextView()) {
            out.text = text->Text();
            out.stylable = text->IsStylable();
            text->GetSelection(&out.selectionStart, &out.selectionEnd);
            const auto& runs = DesktopAccess::Runs(text);
            for (size_t i = 0; i < runs.size(); i++) {
                // A run stores just its start, so it ends where the next one begins, and the last
                // ends with the text. Runs at 0 and 5 in a text of 12 characters get the lengths 5
                // and 7.
                int32 end = i + 1 < runs.size() ? runs[i + 1].offset : text->TextLength();
                font_family family;
                font_style style;
                runs[i].font.GetFamilyAndStyle(&family, &style);
                out.runs.push_back({runs[i].offset, end - runs[i].offset, family, style,
                                    runs[i].font.Size(), runs[i].font.Face(), runs[i].color});
            }
        }
        *info = out;
    });
    return found;
}

// Does not go through Act, whose closing Sync would fail if the press made the alert quit. RunLoop
// reports the task done before it deletes a quitting looper, so the result still reaches the
// caller.
bool PressAlertButton(int32 window, int32 index) {
    auto pressed = std::make_shared<bool>(false);
    bool ran = RunInLooper(
        window,
        [window, index, pressed] {
            std::shared_ptr<LooperCore> core;
            {
                std::lock_guard guard(ServerLock());
                core = FindLooper(window);
            }
            // Null when the alert has gone or the window is of another class; the task then ends
            // with pressed still false.
            auto* alert = core ? dynamic_cast<BAlert*>(core->looper) : nullptr;
            BButton* button = alert ? alert->ButtonAt(index) : nullptr;
            if (!button)
                return;
            DesktopAccess::Press(button);
            *pressed = true;
        },
        kActionTimeout);
    return ran && *pressed;
}

bool PressAlertDefaultButton(int32 window) {
    AlertInfo info;
    if (!GetAlert(window, &info) || info.buttons.empty())
        return false;
    // The last button is taken as the default: with three buttons, index 2 is pressed.
    return PressAlertButton(window, static_cast<int32>(info.buttons.size()) - 1);
}

bool ClickCloseBox(int32 window) {
    {
        std::lock_guard guard(ServerLock());
        auto core = FindWindow(window);
        // A window flagged as not closable has no close box to click, so the request is not sent.
        if (!core || (core->window.flags & B_NOT_CLOSABLE))
            return false;
    }
    // The handler token stays 0, which addresses the message to the window itself. True means that
    // the request was queued; the window may still decline to close.
    QueueEntry entry;
    entry.message = new BMessage(B_QUIT_REQUESTED);
    return Post(window, std::move(entry)) == B_OK;
}

// The queue is handled in order, so once this task has run, the messages queued before it have
// been handled. False means that the looper is gone or too slow.
bool Sync(int32 window) {
    // A drawing still queued waits for what came after it: drawn here, so that what
    // was handled shows too.
    return RunInLooper(
        window,
        [window] {
            std::shared_ptr<LooperCore> core;
            {
                std::lock_guard guard(ServerLock());
                core = FindLooper(window);
            }
            auto* w = core ? dynamic_cast<BWindow*>(core->looper) : nullptr;
            // While nobody watches, drawing is left for Snapshot to ask for.
            if (w && DesktopWatched())
                DesktopAccess::DrawPending(w);
        },
        kActionTimeout);
}

bool WaitForNoWindowTitled(const std::string& title, bigtime_t timeout) {
    // The steady clock keeps the deadline right even if the system's time of day is changed during
    // the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
    // The windows are looked at before the clock, so even a timeout of 0 succeeds when no such
    // window is open.
    while (!WindowsTitled(title).empty()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Sleeps with no lock held, which lets the windows go on closing.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

BRect ScreenFrame() {
    return MainScreenFrame();
}

void SetScreenFrame(BRect frame) {
    std::lock_guard guard(gScreenLock);
    gScreenFrame = frame;
}

} // namespace desktop
