// The headless application and interface kits: messages, loopers and their threads,
// messengers to windows that delete themselves, views, sliders and the screen.

#include <AppDefs.h>
#include <DesktopRobot.h>
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <PlatformTesting.h>
#include <Screen.h>
#include <Slider.h>
#include <View.h>
#include <Window.h>

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

// Pins some kit constants at compile time, then exercises the kit with windows that record what
// their hooks did and views that count their deletions. A window that has been shown runs its own
// thread and deletes itself there once a quit is granted. The tests therefore learn of its end
// from a flag kept outside the window, and leave the window's pointer alone from then on. Several
// tests also wait until no window thread is left, so that one test's threads do not run on into
// the next.
static_assert(B_QUIT_REQUESTED == 0x5F515251);
static_assert(B_FOLLOW_ALL == 0x1234);
static_assert(B_FOLLOW_TOP_BOTTOM == 0x1030);
static_assert((B_WILL_DRAW | B_NAVIGABLE) == 0x22000000);
static_assert((B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE) == 0x26000000);
static_assert((B_NOT_RESIZABLE | B_NOT_ZOOMABLE) == 0x42);
static_assert(B_FLOATING_WINDOW_LOOK == 7 && B_NORMAL_WINDOW_FEEL == 0);
static_assert(B_CURRENT_WORKSPACE == 0);

namespace {

constexpr uint32 kPing = 0x70696E67; // "ping"

// Shared by all tests and not set back, so a test compares it with the count it read beforehand.
std::atomic<int> gViewsDeleted{0};

class CountedView : public BView {
public:
    explicit CountedView(const char* name) : BView(BRect(0, 0, 10, 10), name, B_FOLLOW_NONE, 0) {}
    ~CountedView() override { gViewsDeleted++; }
    // Records the attaching thread, which is the caller of AddChild while the window has not been
    // shown.
    void AttachedToWindow() override { attachedIn = std::this_thread::get_id(); }
    std::thread::id attachedIn;
};

// A window that records where its hooks run and can refuse to quit.
class TestWindow : public BWindow {
public:
    // The flag belongs to the caller and must outlive the window, whose destructor writes to it.
    // Null means that nobody is watching.
    explicit TestWindow(std::atomic<bool>* gone = nullptr, bool mayQuit = true)
        : BWindow(BRect(10, 20, 110, 70), "test", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0),
          goneFlag(gone), quitAllowed(mayQuit) {}
    ~TestWindow() override {
        destroyedIn = std::this_thread::get_id();
        if (goneFlag)
            goneFlag->store(true);
    }
    void MessageReceived(BMessage* message) override {
        if (message->what == kPing) {
            handledIn = std::this_thread::get_id();
            // A ping without a "v" field stores 0, since this form of FindInt8 returns 0 for a
            // missing name.
            value = message->FindInt8("v");
            // Raised last: a test that has seen the new count can then read value, and handledIn,
            // which is not atomic.
            pings++;
            return;
        }
        BWindow::MessageReceived(message);
    }
    bool QuitRequested() override { return quitAllowed.load(); }

    std::atomic<bool>* goneFlag;
    // Atomic because a test changes it while the window's thread may be asking QuitRequested.
    std::atomic<bool> quitAllowed;
    std::atomic<int> pings{0};
    std::atomic<int8> value{0};
    std::thread::id handledIn;
    std::thread::id destroyedIn;
};

} // namespace

TEST(Message, HoldsTypedNamedFields) {
    BMessage m(777);
    EXPECT_EQ(m.what, 777u);
    EXPECT_EQ(m.AddInt8("band_id", -5), B_OK);
    EXPECT_EQ(m.AddInt8("band_id", 9), B_OK);
    // The first value fixes the type of a name. An int32 under an int8 name is refused and the two
    // values stay as they were.
    EXPECT_EQ(m.AddInt32("band_id", 1), B_BAD_TYPE);

    int8 v = 0;
    EXPECT_EQ(m.FindInt8("band_id", 0, &v), B_OK);
    EXPECT_EQ(v, -5);
    EXPECT_EQ(m.FindInt8("band_id", 1), 9);
    // The field holds -5 and 9 at indices 0 and 1, so 2 is one past the end. A missing name gives
    // a different error.
    EXPECT_EQ(m.FindInt8("band_id", 2, &v), B_BAD_INDEX);
    EXPECT_EQ(m.FindInt8("none", 0, &v), B_NAME_NOT_FOUND);
    // Without a status, a missing field cannot be told from a stored zero.
    EXPECT_EQ(m.FindInt8("none"), 0);
    int32 wide = 0;
    // An int8 is not widened to int32 on reading; the type has to match exactly.
    EXPECT_EQ(m.FindInt32("band_id", 0, &wide), B_BAD_TYPE);

    // The copy has its own fields: a third value added to it leaves the original's count at 2.
    BMessage copy(m);
    copy.AddInt8("band_id", 1);
    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(m.GetInfo("band_id", &type, &count), B_OK);
    EXPECT_EQ(type, uint32(B_INT8_TYPE));
    EXPECT_EQ(count, 2);
    const char* s = nullptr;
    ASSERT_EQ(copy.AddString("name", "1k"), B_OK);
    ASSERT_EQ(copy.FindString("name", &s), B_OK);
    EXPECT_STREQ(s, "1k");
}

TEST(Looper, TheFirstShowStartsTheWindowThreadThatHandlesItsMessages) {
    std::atomic<bool> gone{false};
    auto* window = new TestWindow(&gone);
    auto* view = new CountedView("child");
    window->AddChild(view);
    // AddChild attaches the view at once in the calling thread, as the window's own thread starts
    // only with Show.
    EXPECT_EQ(view->attachedIn, std::this_thread::get_id());
    EXPECT_EQ(view->Window(), window);
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(window->IsHidden());

    // Queued before the thread runs, handled once it does.
    BMessenger messenger(window);
    ASSERT_TRUE(messenger.IsValid());
    BMessage ping(kPing);
    ping.AddInt8("v", 42);
    ASSERT_EQ(messenger.SendMessage(&ping), B_OK);
    window->Show();
    EXPECT_TRUE(window->IsRunning());
    EXPECT_FALSE(window->IsHidden());
    ASSERT_TRUE(WaitUntil([&] { return window->pings.load() == 1; }));
    EXPECT_EQ(window->value.load(), 42);

    // The id is taken while the window is open, because the checks after the close can no longer
    // go through the pointer.
    int32 id = desktop::Windows().back().id;
    ASSERT_TRUE(desktop::Sync(id));
    EXPECT_NE(window->handledIn, std::this_thread::get_id());

    int deletedBefore = gViewsDeleted.load();
    ASSERT_TRUE(desktop::ClickCloseBox(id));
    ASSERT_TRUE(WaitUntil([&] { return gone.load(); }));
    EXPECT_EQ(gViewsDeleted.load(), deletedBefore + 1); // the window deleted its view
    EXPECT_FALSE(messenger.IsValid());
    // The messenger outlives its window, and sending through it then fails with an error and does
    // not reach freed memory.
    EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_PORT_ID);
    EXPECT_FALSE(desktop::GetWindow(id, nullptr));
    EXPECT_FALSE(desktop::Sync(id));
    EXPECT_TRUE(WaitUntil([] { return platform_testing::LiveWindowThreads() == 0; }));
}

TEST(Looper, AQuitRequestThatIsRefusedKeepsTheWindow) {
    std::atomic<bool> gone{false};
    auto* window = new TestWindow(&gone, false);
    window->Show();
    BMessenger messenger(window);
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    int32 id = desktop::Windows().back().id;
    // Without this Sync, a false flag could just mean that the quit request had not been handled
    // yet.
    ASSERT_TRUE(desktop::Sync(id));
    EXPECT_FALSE(gone.load());
    EXPECT_TRUE(messenger.IsValid());

    // Has to come before the second request. Once that is sent the window may delete itself at any
    // moment, so the pointer is not used again.
    window->quitAllowed = true;
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(WaitUntil([&] { return gone.load(); }));
    EXPECT_TRUE(WaitUntil([] { return platform_testing::LiveWindowThreads() == 0; }));
}

TEST(Messenger, MadeWhileTheWindowLivesIsSafeAgainstItDeletingItself) {
    // The messenger holds tokens: once made, it may outlive the window. Each round
    // sends through it (and through copies of it) while the window closes.
    for (int round = 0; round < 200; round++) {
        // Lives for one round. The sender reads it and the window's destructor writes it, so it
        // has to stay in place until the join.
        std::atomic<bool> gone{false};
        auto* window = new TestWindow(&gone);
        BMessenger messenger(window);
        ASSERT_TRUE(messenger.IsValid());
        window->Show();
        // Captures the messenger by value, so the thread works on tokens of its own and not on the
        // window's pointer.
        std::thread sender([&gone, messenger] {
            while (!gone.load()) {
                BMessenger copy = messenger;
                // The window may go between this check and the send, so the send's result is not
                // tested here. Only after the flag is set is the answer fixed, and there it is
                // checked.
                if (copy.IsValid())
                    copy.SendMessage(kPing);
            }
            EXPECT_FALSE(messenger.IsValid());
            EXPECT_NE(messenger.SendMessage(kPing), B_OK);
        });
        messenger.SendMessage(B_QUIT_REQUESTED);
        sender.join();
    }
    EXPECT_TRUE(WaitUntil([] { return platform_testing::LiveWindowThreads() == 0; }));
    // Building from a null handler gives an invalid messenger, with no handler to follow.
    BMessenger none(nullptr);
    EXPECT_FALSE(none.IsValid());
}

TEST(Messenger, ReadsTheHandlerItIsBuiltFrom) {
    // A handler's looper must be the one given; a handler in no looper is no target.
    BHandler loose("loose");
    status_t status = B_OK;
    BMessenger toLoose(&loose, nullptr, &status);
    EXPECT_EQ(status, B_MISMATCHED_VALUES);
    EXPECT_FALSE(toLoose.IsValid());

    auto* window = new TestWindow();
    auto* other = new TestWindow();
    // The window is its own looper, so naming another one is a mismatch even though both are
    // alive.
    BMessenger wrongLooper(window, other, &status);
    EXPECT_EQ(status, B_MISMATCHED_VALUES);
    BMessenger rightLooper(window, window, &status);
    EXPECT_EQ(status, B_OK);
    // Neither window was shown, so no thread is there to act on a quit message. Quit is called
    // directly instead.
    other->Quit();
    window->Quit();

    // As on the platform's own kit, the handler is followed at once: a handler that
    // has gone is touched, not just looked up. Here its memory is made unreadable.
    long page = sysconf(_SC_PAGESIZE);
    // A mapping of its own, because mprotect works on whole pages: taking access away must not hit
    // other data.
    void* memory = mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    BHandler* gone = new (memory) BHandler("gone");
    // The handler was built by placement new, so its destructor is called by hand and the memory
    // goes back through munmap, not delete.
    gone->~BHandler();
    ASSERT_EQ(mprotect(memory, static_cast<size_t>(page), PROT_NONE), 0);
    // This style runs the test program afresh for the child and does not continue from a bare
    // fork, which is the sounder choice in a process that uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH({ BMessenger stale(gone); }, "");
    munmap(memory, static_cast<size_t>(page));
}

TEST(View, OwnsItsChildrenAndDeletesThemWithItself) {
    int before = gViewsDeleted.load();
    auto* parent = new CountedView("parent");
    auto* child = new CountedView("child");
    parent->AddChild(child);
    // In spite of its name this view is a second child of parent, put at the end by the null
    // sibling. That is why parent counts 2, with "leaf" below child.
    parent->AddChild(new CountedView("grandchild"), nullptr);
    child->AddChild(new CountedView("leaf"));
    EXPECT_EQ(parent->CountChildren(), 2);
    EXPECT_EQ(child->Parent(), parent);
    parent->AddChild(child); // already has a parent: refused
    EXPECT_EQ(parent->CountChildren(), 2);
    EXPECT_EQ(child->Bounds(), BRect(0, 0, 10, 10));
    delete parent;
    // Four views went: parent, its two children and the leaf. Had the refused second AddChild
    // entered child twice, the tree would have tried to delete it twice.
    EXPECT_EQ(gViewsDeleted.load(), before + 4);
}

// What a view does not handle goes on to its parent, and from a view the window
// holds itself to the window; a view out of any window passes nothing on.
TEST(View, PassesWhatItDoesNotHandleToItsParentAndThenToTheWindow) {
    std::atomic<bool> gone{false};
    auto* window = new TestWindow(&gone);
    auto* parent = new CountedView("parent");
    auto* child = new CountedView("child");
    parent->AddChild(child);
    window->AddChild(parent);
    auto* late = new CountedView("late"); // added once the parent is in the window
    parent->AddChild(late);
    EXPECT_EQ(child->NextHandler(), parent);
    EXPECT_EQ(late->NextHandler(), parent);
    EXPECT_EQ(parent->NextHandler(), window);
    window->Show();

    // None of these views handles a ping, so each one climbs to the window: child and late go by
    // way of parent, parent goes directly. That makes three pings.
    for (BView* view : {child, late, parent}) {
        BMessage ping(kPing);
        ASSERT_EQ(BMessenger(view).SendMessage(&ping), B_OK);
    }
    EXPECT_TRUE(WaitUntil([&] { return window->pings.load() == 3; }));

    // The window's thread is running by now, so its view tree may be changed only under its lock.
    window->Lock();
    parent->RemoveChild(late);
    window->Unlock();
    EXPECT_EQ(late->NextHandler(), nullptr);
    // RemoveChild hands the view back to the caller. The window will no longer delete it.
    delete late;
    int32 id = desktop::Windows().back().id;
    ASSERT_TRUE(desktop::ClickCloseBox(id));
    ASSERT_TRUE(WaitUntil([&] { return gone.load(); }));
}

TEST(Slider, ClampsItsValueAndStepsByItsKeyIncrement) {
    BSlider slider(BRect(0, 0, 30, 96), "", "", new BMessage(777), -99, 99, B_VERTICAL);
    EXPECT_EQ(slider.Value(), -99);
    slider.SetValue(150);
    EXPECT_EQ(slider.Value(), 99);
    slider.SetValue(-128);
    EXPECT_EQ(slider.Value(), -99);
    slider.SetValue(0);
    slider.SetKeyIncrementValue(9);
    char up[] = {B_UP_ARROW, 0};
    char left[] = {B_LEFT_ARROW, 0};
    slider.KeyDown(up, 1);
    EXPECT_EQ(slider.Value(), 9);
    slider.KeyDown(left, 1);
    slider.KeyDown(left, 1);
    // The left arrow steps down like a down arrow: 9 - 9 - 9 = -9.
    EXPECT_EQ(slider.Value(), -9);
    slider.SetLimits(0, 10);
    // New limits apply to the current value at once: -9 lies below the new minimum and is raised
    // to 0.
    EXPECT_EQ(slider.Value(), 0);
    EXPECT_EQ(slider.Command(), 777u);
    // Without a looper the target cannot be set; invoking then sends nothing.
    EXPECT_NE(slider.SetTarget(&slider), B_OK);
    EXPECT_NE(slider.Invoke(), B_OK);
}

TEST(Screen, IsTheMainScreenOf1024By768UnlessSetOtherwise) {
    // Right and bottom name the last pixel, so 1024 columns end at 1023 and 768 rows at 767.
    EXPECT_EQ(BScreen(B_MAIN_SCREEN_ID).Frame(), BRect(0, 0, 1023, 767));
    EXPECT_EQ(desktop::ScreenFrame(), BRect(0, 0, 1023, 767));
    desktop::SetScreenFrame(BRect(0, 0, 1279, 1023));
    EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 1279, 1023));
    // The screen frame is shared by the whole process, so it is put back for the tests that
    // follow.
    desktop::SetScreenFrame(BRect(0, 0, 1023, 767));
    EXPECT_NE(ui_color(B_PANEL_BACKGROUND_COLOR), ui_color(B_PANEL_TEXT_COLOR));
}

// The kit's own value: a view of this colour leaves what lies under it.
TEST(Colors, TransparentIsTheKitsValue) {
    EXPECT_EQ(B_TRANSPARENT_COLOR.red, 0x77);
    EXPECT_EQ(B_TRANSPARENT_COLOR.green, 0x74);
    EXPECT_EQ(B_TRANSPARENT_COLOR.blue, 0x77);
    EXPECT_EQ(B_TRANSPARENT_COLOR.alpha, 0x00);
}

TEST(Rect, OffsetToKeepsTheSize) {
    BRect r(0, 0, 275, 116);
    r.OffsetTo(374, 325.5);
    // The far corner moves along: 374 + 275 = 649 and 325.5 + 116 = 441.5.
    EXPECT_EQ(r, BRect(374, 325.5, 649, 441.5));
    EXPECT_EQ(r.Width(), 275);
    EXPECT_EQ(r.Height(), 116);
}
