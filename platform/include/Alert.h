// An alert: a modal window with a text and up to three buttons. Go shows it and
// blocks the caller until a button is pressed; the alert then deletes itself.
#ifndef _ALERT_H
#define _ALERT_H

#include <Window.h>

#include <memory>

class BButton;
class BInvoker;
class BTextView;

enum button_width {
    B_WIDTH_AS_USUAL = 0,
    B_WIDTH_FROM_WIDEST = 1,
    B_WIDTH_FROM_LABEL = 2,
};

enum alert_type {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT = 1,
    B_IDEA_ALERT = 2,
    B_WARNING_ALERT = 3,
    B_STOP_ALERT = 4,
};

namespace BPrivate {
struct AlertResult;
}

class BAlert : public BWindow {
public:
    // Buttons left null are not made; the first label must be given.
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
           const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    // The alert's thread, when a button has been pressed.
    ~BAlert() override;

    // Shows the alert and waits until one of its buttons is pressed; returns its index
    // (-1 when the alert went away otherwise). The alert is deleted by then. Must not
    // be called from the alert's own thread.
    int32 Go();
    // Shows the alert and returns at once; the button's index goes to the invoker as
    // the field "which" (int32). Takes ownership of the invoker.
    status_t Go(BInvoker* invoker);

    BTextView* TextView() const { return fTextView; }
    BButton* ButtonAt(int32 index) const;
    int32 CountButtons() const { return fButtonCount; }
    alert_type Type() const { return fType; }
    button_width ButtonWidth() const { return fWidth; }

    // The alert's thread: a button was pressed.
    void MessageReceived(BMessage* message) override;

private:
    // Sizes the text view to its text and places the buttons and the window around it.
    void Layout();

    BTextView* fTextView;
    BButton* fButtons[3];
    int32 fButtonCount;
    alert_type fType;
    button_width fWidth;
    BInvoker* fInvoker;
    std::shared_ptr<BPrivate::AlertResult> fResult;
};

#endif
