// Alerts. Go waits on a result shared with the alert, never on the alert itself,
// which deletes itself in its own thread as soon as a button has been pressed.

#include "app/Server.h"
#include "interface/Look.h"

#include <Alert.h>
#include <Button.h>
#include <Invoker.h>
#include <Message.h>
#include <Screen.h>
#include <TextView.h>
#include <View.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iterator>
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
constexpr float kButtonHeight = 24;
constexpr float kMargin = 10;
constexpr float kLabelRoom = 20;   // a button's width beyond its label
constexpr float kUsualWidth = 75;  // B_WIDTH_AS_USUAL: at least this
constexpr float kDefaultFrame = 2; // the default button's heavier frame, each side
constexpr float kIconArea = 55;    // the text's left edge when there is an icon
constexpr float kStripe = 29;      // the shaded stripe under the icon
constexpr float kIconSize = 32;

// Each alert type's sign: the colour of its disc and the character on it.
struct AlertSign {
    alert_type type;
    rgb_color ink;
    const char* glyph;
};
const AlertSign kAlertSigns[] = {
    {B_INFO_ALERT, make_color(58, 110, 200), "i"},
    {B_IDEA_ALERT, make_color(232, 184, 0), "!"},
    {B_WARNING_ALERT, make_color(232, 160, 0), "!"},
    {B_STOP_ALERT, make_color(200, 40, 40), "X"},
};

// The icon area: a shaded stripe down the left edge and the type's icon over it.
class AlertIcon : public BView {
public:
    AlertIcon(BRect frame, alert_type type)
        : BView(frame, "_icon_", B_FOLLOW_TOP_BOTTOM | B_FOLLOW_LEFT, B_WILL_DRAW), fType(type) {
        SetViewColor(B_TRANSPARENT_COLOR);
    }

    void Draw(BRect) override {
        BRect b = Bounds();
        rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
        SetHighColor(panel);
        FillRect(b);
        SetHighColor(make_color(static_cast<uint8>(panel.red * 0.85),
                                static_cast<uint8>(panel.green * 0.85),
                                static_cast<uint8>(panel.blue * 0.85)));
        FillRect(BRect(0, 0, kStripe, b.bottom));
        BRect icon(18, 6, 18 + kIconSize - 1, 6 + kIconSize - 1);
        const AlertSign* sign =
            std::find_if(std::begin(kAlertSigns), std::end(kAlertSigns),
                         [this](const AlertSign& a) { return a.type == fType; });
        if (sign == std::end(kAlertSigns))
            return; // B_EMPTY_ALERT: no icon
        const rgb_color ink = sign->ink;
        const char* glyph = sign->glyph;
        // A disc with a shadow and the type's sign in white.
        SetHighColor(make_color(0, 0, 0, 64));
        FillEllipse(icon.OffsetByCopy(2, 2));
        SetHighColor(ink);
        FillEllipse(icon);
        SetHighColor(BPrivate::kLookBorder);
        StrokeEllipse(icon);
        BFont font(*be_bold_font);
        font.SetSize(22);
        SetFont(&font);
        font_height h;
        font.GetHeight(&h);
        float width = font.StringWidth(glyph);
        SetHighColor(make_color(255, 255, 255));
        DrawString(glyph,
                   BPoint(std::round(icon.left + (kIconSize - width) / 2),
                          std::round(icon.top + (kIconSize + h.ascent - h.descent) / 2) - 1));
    }

private:
    alert_type fType;
};

float WidthForLabel(const char* label, button_width width, float widest, bool isDefault) {
    float w = be_plain_font->StringWidth(label) + kLabelRoom;
    if (width == B_WIDTH_FROM_WIDEST)
        w = widest;
    else if (width == B_WIDTH_AS_USUAL)
        w = std::max(w, kUsualWidth);
    return std::ceil(w + (isDefault ? 2 * kDefaultFrame : 0));
}

BRect AlertFrame(float height, float width = kWidth) {
    BRect screen = BScreen().Frame();
    BRect frame(0, 0, width, height);
    frame.OffsetTo(std::round(screen.left + (screen.Width() - frame.Width()) / 2),
                   std::round(screen.top + (screen.Height() - frame.Height()) / 4));
    return frame;
}

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(AlertFrame(100), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_CLOSABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE |
                  B_ASYNCHRONOUS_CONTROLS),
      fTextView(nullptr), fButtons{nullptr, nullptr, nullptr}, fButtonCount(0), fType(type),
      fWidth(width), fInvoker(nullptr), fResult(std::make_shared<BPrivate::AlertResult>()) {
    BRect bounds = Bounds();
    float textLeft = type == B_EMPTY_ALERT ? kMargin : kIconArea;
    if (type != B_EMPTY_ALERT)
        AddChild(new AlertIcon(BRect(0, 0, kIconArea - 1, bounds.bottom), type));
    BRect textFrame(textLeft, kMargin, bounds.right - kMargin, kMargin + 20);
    fTextView =
        new BTextView(textFrame, "_tv_", textFrame.OffsetToCopy(0, 0), B_FOLLOW_ALL, B_WILL_DRAW);
    fTextView->SetText(text);
    fTextView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(fTextView);

    // Buttons from the right edge leftwards, the last one given rightmost and the
    // default (the one Enter presses).
    const char* labels[3] = {button0, button1, button2};
    for (const char* label : labels) {
        if (!label)
            break;
        fButtonCount++;
    }
    float widest = 0;
    for (int32 i = 0; i < fButtonCount; i++)
        widest = std::max(widest, be_plain_font->StringWidth(labels[i]) + kLabelRoom);
    for (int32 i = fButtonCount - 1; i >= 0; i--) {
        bool isDefault = i == fButtonCount - 1;
        float w = WidthForLabel(labels[i], width, widest, isDefault);
        BMessage* message = new BMessage(kButtonPressed);
        message->AddInt32("which", i);
        char name[8] = "_b0_";
        name[2] = static_cast<char>('0' + i);
        fButtons[i] =
            new BButton(BRect(0, 0, w, kButtonHeight + (isDefault ? 2 * kDefaultFrame : 0)), name,
                        labels[i], message, B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
        AddChild(fButtons[i]);
        fButtons[i]->SetTarget(this);
        if (isDefault)
            fButtons[i]->MakeDefault(true);
    }
    Layout();
}

void BAlert::Layout() {
    // The alert widens (up to half the screen) so that no line needs to wrap; the text
    // as high as it then lays out, the buttons under it, the window around both.
    BRect textFrame = fTextView->Frame();
    float screenWidth = BScreen().Frame().Width();
    float width =
        std::max(kWidth, std::ceil(fTextView->LongestLineWidth()) + textFrame.left + kMargin);
    width = std::min(width, std::max(kWidth, std::floor(screenWidth / 2)));
    float textWidth = width - kMargin - textFrame.left;
    fTextView->ResizeTo(textWidth, textFrame.Height());
    fTextView->SetTextRect(fTextView->Bounds());
    float textHeight = std::ceil(fTextView->TextHeight());
    fTextView->ResizeTo(textWidth, std::max(textHeight, 1.0f) - 1);
    fTextView->SetTextRect(fTextView->Bounds());
    float buttonsTop = fTextView->Frame().bottom + 1 + kMargin;
    float tallest = 0;
    for (int32 i = 0; i < fButtonCount; i++)
        tallest = std::max(tallest, fButtons[i]->Frame().Height());
    float bottom = std::max(buttonsTop + tallest + kMargin, 6 + kIconSize + kMargin);
    BRect frame = AlertFrame(bottom, width);
    MoveTo(frame.LeftTop());
    ResizeTo(frame.Width(), frame.Height());
    float right = frame.Width() - kMargin;
    for (int32 i = fButtonCount - 1; i >= 0; i--) {
        BRect b = fButtons[i]->Frame();
        // Buttons share one bottom edge.
        fButtons[i]->MoveTo(right - b.Width(), buttonsTop + tallest - b.Height());
        right -= b.Width() + kMargin;
    }
    if (fType != B_EMPTY_ALERT && ChildAt(0) != fTextView)
        ChildAt(0)->ResizeTo(kIconArea - 1, frame.Height());
}

BAlert::~BAlert() {
    fResult->Finish(-1); // gone without a button: a waiting Go returns -1
    delete fInvoker;
}

int32 BAlert::Go() {
    std::shared_ptr<BPrivate::AlertResult> result = fResult;
    Lock();
    Layout(); // the text may have been restyled since the alert was made
    Unlock();
    Show();
    // From here on the alert may be gone at any moment.
    return result->Wait();
}

status_t BAlert::Go(BInvoker* invoker) {
    fInvoker = invoker;
    Lock();
    Layout();
    Unlock();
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
