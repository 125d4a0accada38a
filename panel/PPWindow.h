// The panel window and its registry: at most one panel window in the whole image. The
// registry's semaphore unit is the right to have the window; the_win names the live
// window for the host threads that bring it forward or ask it to quit.
#ifndef PP_WINDOW_H
#define PP_WINDOW_H

#include <OS.h>
#include <Window.h>

#include <atomic>

class PPView;

// Brings the panel window forward: hide it if shown, un-minimize it, show it.
constexpr uint32 kShowWindowMessage = 0x53686F57; // 'ShoW'

// The platform's conventions for plug-in panels fix the name.
class PPWindow : public BWindow {
public:
    // Host thread (from CreateWindow): builds the window, registers it in the_win and
    // attaches its view, whose sliders are made here too.
    PPWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
             uint32 workspaces);
    // Window thread, when it quits: gives the unit back and clears the_win.
    ~PPWindow() override;

    // Window thread: 'ShoW' brings the window forward; other codes go to BWindow.
    void MessageReceived(BMessage* message) override;
    // Window thread: every quit request closes the window.
    bool QuitRequested() override;

    // Host threads: the plug-in object's constructor and destructor. The first live
    // object creates the semaphore and the last one deletes it.
    static void CreateWinSemaphore();
    static void DeleteWinSemaphore();
    // Host thread (Prefs): true when the caller took the unit and must create the
    // window; otherwise the open window is brought forward.
    static bool RequestWindow();
    static void CreateWindow();
    static void ShowWindow();
    // Host thread (the plug-in object's destructor): asks the live window to quit and
    // waits for that window to go, polling at most count times.
    static void QuitWindow(int32 count);
    // Host thread: waits for the window live at entry to go (not for the_win to be
    // null: another object may open the next window meanwhile), polling at most count
    // times, then the final sleep when there was a window.
    static void WaitForNoWindow(int32 count);
    // Window thread (the window's destructor, which passes itself): gives the unit back,
    // then clears the_win, unless a new window has already taken its place there.
    static void FreeWindow(PPWindow* leaving = nullptr);
    // Host threads: sends a bare code to the live window, if any.
    static void SendToWindow(uint32 code);

    static std::atomic<sem_id> WindowSemaphore;
    // The live panel window, or null. The platform's conventions for plug-in panels fix
    // the name.
    static std::atomic<PPWindow*> the_win;

    PPView* view;

private:
    // Sends the code to the live window while the registry keeps it from being deleted;
    // returns that window's registration number, 0 when there was none.
    static uint64 SendToLiveWindow(uint32 code);
    // Polls until the window registered as number registration has gone.
    static void WaitForWindowGone(int32 count, uint64 registration);
};

#endif
