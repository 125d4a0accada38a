// What a control's invocation carries to its target.

#include <Message.h>
#include <Messenger.h>
#include <Slider.h>
#include <Window.h>

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Sends one slider invocation to a window and checks the fields that arrive with it. The slider
// completes the message it was built with; the window's thread looks the fields up, stores results
// and statuses in atomics and raises a counter last. The test reads them only after it has seen
// that count.
constexpr uint32 kMoved = 777;

// A window that records the fields of the last invocation it received.
class InvokedWindow : public BWindow {
public:
    explicit InvokedWindow(std::atomic<bool>* goneFlag)
        : BWindow(BRect(0, 0, 100, 100), "invoked", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0),
          gone(goneFlag) {}
    ~InvokedWindow() override { gone->store(true); }
    void MessageReceived(BMessage* message) override {
        if (message->what != kMoved) {
            BWindow::MessageReceived(message);
            return;
        }
        int32 v = 0;
        valueStatus = message->FindInt32("be:value", &v);
        value = v;
        int64 when = 0;
        whenStatus = message->FindInt64("when", 0, &when);
        received++;
    }

    std::atomic<bool>* gone;
    std::atomic<int> received{0};
    // Starts as an error, so B_OK later proves that the field was really looked up and found.
    std::atomic<status_t> valueStatus{B_ERROR};
    std::atomic<status_t> whenStatus{B_ERROR};
    std::atomic<int32> value{0};
};

} // namespace

TEST(Control, InvokeAddsTheValueAsBeValue) {
    std::atomic<bool> gone{false};
    auto* window = new InvokedWindow(&gone);
    auto* slider = new BSlider(BRect(0, 0, 30, 96), "s", "", new BMessage(kMoved), -99, 99);
    window->AddChild(slider);
    window->Show();
    // Comes after the slider was added to the window, as the target is reached through a looper.
    ASSERT_EQ(slider->SetTarget(window), B_OK);
    slider->SetValue(-42);
    ASSERT_EQ(slider->Invoke(), B_OK);
    ASSERT_TRUE(WaitUntil([&] { return window->received.load() == 1; }));
    EXPECT_EQ(window->valueStatus.load(), B_OK);
    EXPECT_EQ(window->value.load(), -42);
    EXPECT_EQ(window->whenStatus.load(), B_OK);

    // The window deletes itself in its own thread. The wait keeps the flag alive until the
    // destructor has written to it.
    BMessenger(window).SendMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(WaitUntil([&] { return gone.load(); }));
}
