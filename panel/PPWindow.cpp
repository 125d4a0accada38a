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
// against them) between plug-in objects made and deleted in different host threads,
// and keeps the window in the_win alive while a host thread sends to it: the window's
// destructor takes it to leave the registry. Never held while waiting for a window.
std::mutex gRegistryLock;
int32 gLiveObjects = 0;
// Each window gets the next number when it registers; gLiveRegistration is the number
// of the window in the_win (0: none), so that a waiter can tell the window it asked
// to quit from one opened after it, even at the same address.
uint64 gLastRegistration = 0;
std::atomic<uint64> gLiveRegistration{0};

constexpr bigtime_t kAcquireTimeout = 50;
constexpr bigtime_t kPollInterval = 100000;
constexpr bigtime_t kTeardownGrace = 400000;

} // namespace

PPWindow::PPWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                   uint32 workspaces)
    : BWindow(frame, title, look, feel, flags, workspaces) {
    {
        std::lock_guard guard(gRegistryLock);
        the_win.store(this);
        gLiveRegistration.store(++gLastRegistration);
    }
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
    if (gLiveObjects > 0) {
        gLiveObjects++;
        return;
    }
    // A window left over from the objects before (still closing) holds the unit; its
    // destructor hands the unit to this semaphore.
    int32 units = the_win.load() ? 0 : 1;
    WindowSemaphore.store(create_sem(units, "PluginPanelMainWindow"));
    // Counted only once the semaphore is there, so a create_sem that throws leaves
    // the count as it was.
    gLiveObjects++;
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
    SendToLiveWindow(code);
}

uint64 PPWindow::SendToLiveWindow(uint32 code) {
    // The messenger reads the window it is built from; holding the lock keeps the
    // window's destructor from passing FreeWindow, so the_win is alive meanwhile.
    std::lock_guard guard(gRegistryLock);
    PPWindow* window = the_win.load();
    if (!window)
        return 0;
    BMessenger messenger(window);
    if (messenger.IsValid())
        messenger.SendMessage(code);
    return gLiveRegistration.load();
}

void PPWindow::QuitWindow(int32 count) {
    // The wait is for the window that was asked to quit, and the final sleep is owed
    // whenever there was one, even if it has gone before the wait first looks: its
    // teardown (the view and sliders included) may still be running then.
    WaitForWindowGone(count, SendToLiveWindow(B_QUIT_REQUESTED));
}

void PPWindow::WaitForNoWindow(int32 count) {
    uint64 registration;
    {
        std::lock_guard guard(gRegistryLock);
        registration = the_win.load() ? gLiveRegistration.load() : 0;
    }
    WaitForWindowGone(count, registration);
}

void PPWindow::WaitForWindowGone(int32 count, uint64 registration) {
    bool first = true;
    for (;;) {
        if (count <= 0)
            break;
        count--;
        // Gone once another number (or none) is registered, however many windows
        // came and went between two polls.
        bool there = first ? registration != 0 : gLiveRegistration.load() == registration;
        first = false;
        if (!there)
            break;
        snooze(kPollInterval);
    }
    // The window leaves the registry at the start of its destructor; its base
    // teardown may still be running.
    if (registration)
        snooze(kTeardownGrace);
}

void PPWindow::FreeWindow(PPWindow* leaving) {
    std::lock_guard guard(gRegistryLock);
    release_sem(WindowSemaphore.load());
    // the_win is cleared only while it names the leaving window, so that a window
    // registered in its place is never orphaned.
    if (!leaving || the_win.load() == leaving) {
        the_win.store(nullptr);
        gLiveRegistration.store(0);
    }
}
