/*
 * Keeps a control's label and value and sends its message: setters redraw only on a real change,
 * and Invoke posts a stamped copy to the target or, without one, to the window.
 */
#include <Control.h>
#include <Message.h>
#include <Window.h>

BControl::BControl(BRect frame, const char* name, const char* controlLabel, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr),
      fLabel(controlLabel ? controlLabel : ""), fValue(0) {}

BControl::~BControl() = default;

void BControl::AttachedToWindow() {
    if (BView* parent = Parent())
        SetViewColor(parent->ViewColor());
    SetLowColor(ViewColor());
}

void BControl::SetLabel(const char* newLabel) {
    std::string label = newLabel ? newLabel : "";
    if (label == fLabel)
        return;
    fLabel = label;
    Invalidate();
}

void BControl::SetValue(int32 newValue) {
    if (newValue == fValue)
        return;
    fValue = newValue;
    Invalidate();
}

status_t BControl::Invoke(BMessage* message) {
    BMessage* model = message ? message : Message();
    if (!model)
        return B_BAD_VALUE;
    // The model stays unstamped for the next invocation; adding fields to it directly would pile
    // up a further "when" each time.
    BMessage copy(*model);
    copy.AddInt64("when", system_time());
    copy.AddInt32("be:value", fValue);
    // The cast fixes which base's address is stored, so a receiver must read the pointer back as a
    // BView.
    copy.AddPointer("source", static_cast<BView*>(this));
    // Without a target of its own a control reports to its window.
    BMessenger target = Messenger();
    if (!target.IsValid() && Window())
        target = BMessenger(Window());
    return target.SendMessage(&copy);
}
