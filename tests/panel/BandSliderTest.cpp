// The ten band sliders: layout, start values, and a user's moves reaching the gain
// store and the audio.

#include "Noise.h"
#include "PanelFixture.h"

#include "PPView.h"
#include "PPWindow.h"
#include "Preferences.h"

#include <Handler.h>
#include <Message.h>
#include <Messenger.h>
#include <Slider.h>

#include <mutex>

namespace {

// Follows a slider's move from the desktop to the sound. The slider sends its message to the
// panel's view, which stores the gain for the band in ThePrefs, marks it as changed and passes the
// message on to its next handler. The next buffer processed turns the stored gain into a factor
// and clears the mark. The panel has its own thread, so the tests work on it through desktop
// calls, or under its lock where they touch the view itself.
void ProcessBuffer(MyPlugin& p, std::vector<int16>& samples) {
    // The length is in bytes, two for each 16-bit sample. The result replaces the samples in the
    // same buffer.
    p.Process(reinterpret_cast<char*>(samples.data()), static_cast<int32>(samples.size() * 2));
}

// Records what the view passes on.
class Probe : public BHandler {
public:
    void MessageReceived(BMessage* message) override {
        // The window's thread adds codes while the test's thread reads them, so both sides take
        // the lock.
        std::lock_guard guard(lock);
        codes.push_back(message->what);
    }
    std::vector<uint32> Codes() {
        std::lock_guard guard(lock);
        // Returns a copy made under the lock, which the caller can go through while more codes
        // arrive.
        return codes;
    }

private:
    std::mutex lock;
    std::vector<uint32> codes;
};

} // namespace

TEST_F(Panel, SlidersFollowTheLayoutAndStartAtTheStoredGains) {
    ThePrefs.SetGain(3, -99);
    ThePrefs.SetGain(7, 55);
    // Stored directly, without SetGain, to get a value beyond the range into the store. The slider
    // has to show it as 99.
    ThePrefs.gains[9].store(120); // as from a damaged settings file
    ASSERT_TRUE(plugin->Prefs(false));
    auto sliders = desktop::Sliders(PanelWindow());
    ASSERT_EQ(sliders.size(), 10u);

    const int32 expected[kBandCount] = {0, 0, 0, -99, 0, 0, 0, 55, 0, 99};
    for (int i = 0; i < kBandCount; i++) {
        SCOPED_TRACE(i);
        const desktop::SliderInfo& s = sliders[static_cast<size_t>(i)];
        EXPECT_EQ(s.label, eqs[i]);
        EXPECT_EQ(s.name, "");
        // Each slider starts 25 to the right of the one before but is 30 wide, so neighbours
        // overlap: band 3 spans 80 to 110 and band 4 starts at 105.
        EXPECT_EQ(s.frame, BRect(5 + 25 * i, 10, 35 + 25 * i, 106));
        EXPECT_EQ(s.minimum, -99);
        EXPECT_EQ(s.maximum, 99);
        EXPECT_EQ(s.value, expected[i]);
        EXPECT_EQ(s.posture, B_VERTICAL);
        EXPECT_EQ(s.thumbStyle, B_BLOCK_THUMB);
        EXPECT_EQ(s.hashMarks, B_HASH_MARKS_BOTH);
        EXPECT_EQ(s.hashMarkCount, 3);
        EXPECT_EQ(s.barThickness, 1.0f);
        EXPECT_EQ(s.keyIncrement, 9);
        EXPECT_EQ(s.resizingMode, uint32(B_FOLLOW_TOP_BOTTOM));
        EXPECT_EQ(s.flags, uint32(B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE));
        EXPECT_FALSE(s.hasModificationMessage);
    }
    const char* labels[kBandCount] = {"31", "62", "125", "250", "500",
                                      "1k", "2k", "4k",  "8k",  "16k"};
    for (int i = 0; i < kBandCount; i++)
        EXPECT_STREQ(eqs[i], labels[i]);
}

TEST_F(Panel, DraggingOneKTo40ReachesTheNextBufferExactly) {
    MyPlugin reference(&record);
    ASSERT_TRUE(plugin->Init(44100, 2, false));
    ASSERT_TRUE(reference.Init(44100, 2, false));
    auto first = Noise(512, 1, -20000, 20000);
    auto firstRef = first;
    ProcessBuffer(*plugin, first);
    ProcessBuffer(reference, firstRef);
    // The first buffer brings both objects to the same state, so a difference in the second one
    // can come only from the gain.
    ASSERT_EQ(first, firstRef);

    ASSERT_TRUE(plugin->Prefs(false));
    int32 window = PanelWindow();
    // "1k" is band 5, and a slider value of 40 becomes the factor 40 / 100 = 0.4.
    ASSERT_TRUE(desktop::DragSlider(window, Slider(window, "1k").id, 40));
    EXPECT_EQ(ThePrefs.gains[5].load(), 40);
    EXPECT_TRUE(ThePrefs.changed.load());
    EXPECT_EQ(Slider(window, "1k").value, 40);

    // The object that runs the buffer picks the gain up; the reference is given the
    // factor by hand from the start of the same buffer.
    auto second = Noise(512, 2, -20000, 20000);
    auto secondRef = second;
    // Processing overwrites its buffer, so this third copy is kept to show that the gain altered
    // the sound at all.
    auto unchanged = second;
    ProcessBuffer(*plugin, second);
    EXPECT_EQ(plugin->gainFactor[5], 0.4f);
    EXPECT_FALSE(ThePrefs.changed.load());
    // The mark was cleared by the buffer just processed, so the reference would not learn of the
    // gain from the store.
    reference.gainFactor[5] = 0.4f;
    ProcessBuffer(reference, secondRef);
    EXPECT_EQ(second, secondRef);
    EXPECT_NE(second, unchanged);
    CloseAndWait(window); // so that deleting the reference does not wait for it
}

TEST_F(Panel, ArrowKeysMoveAFocusedSliderByNine) {
    ASSERT_TRUE(plugin->Prefs(false));
    int32 window = PanelWindow();
    int32 id = Slider(window, "250").id;
    ASSERT_TRUE(desktop::Focus(window, id));
    EXPECT_TRUE(Slider(window, "250").focus);

    ASSERT_TRUE(desktop::PressKey(window, B_UP_ARROW));
    EXPECT_EQ(Slider(window, "250").value, 9);
    EXPECT_EQ(ThePrefs.gains[3].load(), 9);
    ASSERT_TRUE(desktop::PressKey(window, B_DOWN_ARROW));
    ASSERT_TRUE(desktop::PressKey(window, B_DOWN_ARROW));
    // Two steps down from 9 pass through 0 to -9.
    EXPECT_EQ(ThePrefs.gains[3].load(), -9);

    // At the top the step stops at the maximum.
    ASSERT_TRUE(desktop::DragSlider(window, id, 95));
    ASSERT_TRUE(desktop::PressKey(window, B_UP_ARROW));
    // 95 + 9 = 104, which is cut to 99. The store must get the cut value too.
    EXPECT_EQ(Slider(window, "250").value, 99);
    EXPECT_EQ(ThePrefs.gains[3].load(), 99);
}

TEST_F(Panel, DraggingPastTheLimitsClamps) {
    ASSERT_TRUE(plugin->Prefs(false));
    int32 window = PanelWindow();
    ASSERT_TRUE(desktop::DragSlider(window, Slider(window, "31").id, 500));
    ASSERT_TRUE(desktop::DragSlider(window, Slider(window, "16k").id, -500));
    EXPECT_EQ(ThePrefs.gains[0].load(), 99);
    EXPECT_EQ(ThePrefs.gains[9].load(), -99);
}

TEST_F(Panel, AReopenedPanelShowsTheGainsAsLastSet) {
    ASSERT_TRUE(plugin->Prefs(false));
    int32 window = PanelWindow();
    ASSERT_TRUE(desktop::DragSlider(window, Slider(window, "2k").id, -30));
    ASSERT_TRUE(desktop::DragSlider(window, Slider(window, "62").id, 12));
    CloseAndWait(window);

    ASSERT_TRUE(plugin->Prefs(false));
    int32 again = PanelWindow();
    // The new panel has to take its values from the store. The eight bands that were not moved
    // still show 0.
    for (const auto& s : desktop::Sliders(again))
        EXPECT_EQ(s.value, s.label == "2k" ? -30 : s.label == "62" ? 12 : 0) << s.label;
}

TEST_F(Panel, MessagesWithoutAValidBandChangeNothingButArePassedOn) {
    ASSERT_TRUE(plugin->Prefs(false));
    int32 window = PanelWindow();
    PPWindow* panel = PPWindow::the_win.load();
    Probe probe;
    // The window's thread follows the handler chain, so the link is changed under the window's
    // lock.
    panel->Lock();
    panel->view->SetNextHandler(&probe);
    panel->Unlock();
    // Takes up a change mark that may still be set, so that the check below sees only what these
    // messages do.
    ThePrefs.PrefsChanged();

    BMessage noBand(777);
    // Valid bands run from 0 to 9, so 10 and -1 are the nearest values outside. The two messages
    // after them carry band 5, valid in itself, but once with the wrong type and once under
    // another code.
    BMessage bandTen(777);
    bandTen.AddInt8("band_id", 10);
    BMessage bandNegative(777);
    bandNegative.AddInt8("band_id", -1);
    BMessage wrongType(777);
    wrongType.AddInt32("band_id", 5);
    BMessage otherCode(1234);
    otherCode.AddInt8("band_id", 5);
    BMessenger toView(panel->view);
    for (BMessage* m : {&noBand, &bandTen, &bandNegative, &wrongType, &otherCode})
        ASSERT_EQ(toView.SendMessage(m), B_OK);
    // All five messages must have been handled before the store is checked, or untouched gains
    // would prove nothing.
    ASSERT_TRUE(desktop::Sync(window));
    EXPECT_FALSE(ThePrefs.changed.load());
    for (int band = 0; band < kBandCount; band++)
        EXPECT_EQ(ThePrefs.gains[band].load(), 0);

    // A slider's own message is passed on too, after the gain is stored.
    ASSERT_TRUE(desktop::DragSlider(window, Slider(window, "4k").id, -7));
    EXPECT_EQ(ThePrefs.gains[7].load(), -7);
    // Codes come in the order sent: four refused 777 messages, the 1234, and last the slider's own
    // 777.
    EXPECT_EQ(probe.Codes(), (std::vector<uint32>{777, 777, 777, 777, 1234, 777}));

    panel->Lock();
    // The probe is a local variable, so the view must let go of it before the test returns.
    panel->view->SetNextHandler(nullptr);
    panel->Unlock();
}
