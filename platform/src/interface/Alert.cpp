// Alerts. Go waits on a result shared with the alert, never on the alert itself,
// which deletes itself in its own thread as soon as a button has been pressed.

#include "app/Server.h"

#include <Alert.h>
#include <Button.h>
#include <Invoker.h>
#include <Message.h>
#include <Screen.h>
#include <TextView.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace BPrivate {

struct AlertResult {
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
    int32 which = -1;

    void Finish(int32 button) {
        {
            std::lock_guard guard(lock);
            if (done)
                return;
            done = true;
            which = button;
        }
        ready.notify_all();
    }
    int32 Wait() {
        std::unique_lock guard(lock);
        ready.wait(guard, [&] { return done; });
        return which;
    }
};

} // namespace BPrivate

namespace {

constexpr uint32 kButtonPressed = 0x5F414C42; // '_ALB'
constexpr float kWidth = 310;
constexpr float kLineHeight = 14;
constexpr float kButtonHeight = 24;
constexpr float kMargin = 10;

float AlertHeight(const char* text) {
    int lines = 1;
    for (const char* c = text; c && *c; c++)
        lines += *c == '\n';
    return kMargin * 3 + kButtonHeight + kLineHeight * static_cast<float>(lines);
}

BRect AlertFrame(const char* text) {
    BRect screen = BScreen().Frame();
    BRect frame(0, 0, kWidth, AlertHeight(text));
    frame.OffsetTo(screen.left + (screen.Width() - frame.Width()) / 2,
                   screen.top + (screen.Height() - frame.Height()) / 4);
    return frame;
}

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(AlertFrame(text), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_CLOSABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE |
                  B_ASYNCHRONOUS_CONTROLS),
      fTextView(nullptr), fButtons{nullptr, nullptr, nullptr}, fButtonCount(0), fType(type),
      fWidth(width), fInvoker(nullptr), fResult(std::make_shared<BPrivate::AlertResult>()) {
    BRect bounds = Bounds();
    BRect textFrame(kMargin, kMargin, bounds.right - kMargin,
                    bounds.bottom - kButtonHeight - 2 * kMargin);
    fTextView =
        new BTextView(textFrame, "_tv_", textFrame.OffsetToCopy(0, 0), B_FOLLOW_ALL, B_WILL_DRAW);
    fTextView->SetText(text);
    fTextView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(fTextView);

    // Buttons from the right edge leftwards, the last one given rightmost.
    const char* labels[3] = {button0, button1, button2};
    for (const char* label : labels) {
        if (!label)
            break;
        fButtonCount++;
    }
    float widest = 0;
    for (int32 i = 0; i < fButtonCount; i++)
        widest = std::max(widest, be_plain_font->StringWidth(labels[i]) + 20);
    float right = bounds.right - kMargin;
    for (int32 i = fButtonCount - 1; i >= 0; i--) {
        float w = be_plain_font->StringWidth(labels[i]) + 20;
        if (width == B_WIDTH_FROM_WIDEST)
            w = widest;
        else if (width == B_WIDTH_AS_USUAL)
            w = std::max(w, 75.0f);
        BMessage* message = new BMessage(kButtonPressed);
        message->AddInt32("which", i);
        char name[8] = "_b0_";
        name[2] = static_cast<char>('0' + i);
        BRect frame(right - w, bounds.bottom - kMargin - kButtonHeight, right,
                    bounds.bottom - kMargin);
        fButtons[i] =
            new BButton(frame, name, labels[i], message, B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
        AddChild(fButtons[i]);
        fButtons[i]->SetTarget(this);
        right -= w + kMargin;
    }
}

BAlert::~BAlert() {
    fResult->Finish(-1); // gone without a button: a waiting Go returns -1
    delete fInvoker;
}

int32 BAlert::Go() {
    std::shared_ptr<BPrivate::AlertResult> result = fResult;
    Show();
    // From here on the alert may be gone at any moment.
    return result->Wait();
}

status_t BAlert::Go(BInvoker* invoker) {
    fInvoker = invoker;
    Show();
    return B_OK;
}

BButton* BAlert::ButtonAt(int32 index) const {
    return index >= 0 && index < fButtonCount ? fButtons[index] : nullptr;
}

void BAlert::MessageReceived(BMessage* message) {
    if (message->what != kButtonPressed) {
        BWindow::MessageReceived(message);
        return;
    }
    int32 which = -1;
    if (message->FindInt32("which", 0, &which) != B_OK)
        return;
    if (fInvoker) {
        BMessage* model = fInvoker->Message();
        BMessage copy(model ? *model : BMessage());
        copy.AddInt32("which", which);
        fInvoker->Invoke(&copy);
    }
    fResult->Finish(which);
    Quit();
}
