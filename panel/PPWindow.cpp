#include "PPWindow.h"

#include "PPView.h"

#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <Screen.h>

#include <mutex>

std::atomic<sem_id> PPWindow::WindowSemaphore{B_BAD_VALUE};
std::atomic<PPWindow*> PPWindow::the_win{nullptr};

namespace {

// Serialises the semaphore's creation and deletion (and the hand-back of the unit
// against them) between plug-in objects made and deleted in different host threads.
// Never held while waiting for a window.
std::mutex gRegistryLock;
int32 gLiveObjects = 0;

constexpr bigtime_t kAcquireTimeout = 50;
constexpr bigtime_t kPollInterval = 100000;
constexpr bigtime_t kTeardownGrace = 400000;

} // namespace

PPWindow::PPWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                   uint32 workspaces)
    : BWindow(frame, title, look, feel, flags, workspaces) {
    the_win.store(this);
    view = new PPView(Bounds(), "view", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE);
    view->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(view);
}

PPWindow::~PPWindow() {
    FreeWindow(this);
}

void PPWindow::MessageReceived(BMessage* message) {
    if (message->what == kShowWindowMessage) {
        if (!IsHidden())
            Hide();
        Minimize(false);
        Show();
        return;
    }
    BWindow::MessageReceived(message);
}

bool PPWindow::QuitRequested() {
    return true;
}

void PPWindow::CreateWinSemaphore() {
    std::lock_guard guard(gRegistryLock);
    if (gLiveObjects++ > 0)
        return;
    // A window left over from the objects before (still closing) holds the unit; its
    // destructor hands the unit to this semaphore.
    int32 units = the_win.load() ? 0 : 1;
    WindowSemaphore.store(create_sem(units, "PluginPanelMainWindow"));
}

void PPWindow::DeleteWinSemaphore() {
    std::lock_guard guard(gRegistryLock);
    if (gLiveObjects > 0 && --gLiveObjects > 0)
        return;
    delete_sem(WindowSemaphore.load());
}

bool PPWindow::RequestWindow() {
    if (acquire_sem_etc(WindowSemaphore.load(), 1, B_RELATIVE_TIMEOUT, kAcquireTimeout) == B_OK)
        return true;
    ShowWindow();
    return false;
}

void PPWindow::CreateWindow() {
    BRect screen;
    {
        BScreen mainScreen(B_MAIN_SCREEN_ID);
        screen = mainScreen.Frame();
    }
    BRect frame(0, 0, 275, 116);
    frame.OffsetTo(screen.right * 0.5f - frame.Width() * 0.5f,
                   screen.bottom * 0.5f - frame.Height() * 0.5f);
    PPWindow* window = new PPWindow(frame, "Equalizer", B_FLOATING_WINDOW_LOOK,
                                    B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
    window->SetFlags(B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
    window->Show();
}

void PPWindow::ShowWindow() {
    SendToWindow(kShowWindowMessage);
}

void PPWindow::SendToWindow(uint32 code) {
    // The messenger only looks the pointer up among the live handlers, so a window
    // deleting itself right now makes it invalid rather than dangerous.
    BMessenger messenger(the_win.load());
    if (messenger.IsValid())
        messenger.SendMessage(code);
}

void PPWindow::QuitWindow(int32 count) {
    // A window may quit and clear the_win before the wait below first looks; its
    // teardown (the view and sliders included) is still running then, so the final
    // sleep is owed all the same.
    bool windowSeen = the_win.load() != nullptr;
    SendToWindow(B_QUIT_REQUESTED);
    WaitForNoWindow(count, windowSeen);
}

void PPWindow::WaitForNoWindow(int32 count) {
    WaitForNoWindow(count, false);
}

void PPWindow::WaitForNoWindow(int32 count, bool windowSeen) {
    PPWindow* atEntry = the_win.load();
    bool first = true;
    for (;;) {
        if (count <= 0)
            break;
        count--;
        PPWindow* window = first ? atEntry : the_win.load();
        first = false;
        if (!window)
            break;
        snooze(kPollInterval);
    }
    // The window clears the_win at the start of its destructor; its base teardown may
    // still be running.
    if (atEntry || windowSeen)
        snooze(kTeardownGrace);
}

void PPWindow::FreeWindow(PPWindow* leaving) {
    std::lock_guard guard(gRegistryLock);
    release_sem(WindowSemaphore.load());
    // Once the unit is back, another host thread may build the next window at once and
    // register it; clearing the_win blindly would orphan that window.
    if (!leaving)
        the_win.store(nullptr);
    else
        the_win.compare_exchange_strong(leaving, nullptr);
}
