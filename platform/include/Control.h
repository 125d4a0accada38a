// A view with a value and a label that sends its message when the user changes it.
#ifndef _CONTROL_H
#define _CONTROL_H

#include <Invoker.h>
#include <View.h>

#include <string>

enum {
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};

class BControl : public BView, public BInvoker {
public:
    // Takes ownership of the message.
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    // The thread that attaches it: takes the parent's view colour, as controls do.
    void AttachedToWindow() override;

    // Both draw the control again when what it shows changes.
    virtual void SetLabel(const char* label);
    const char* Label() const { return fLabel.c_str(); }
    virtual void SetValue(int32 value);
    int32 Value() const { return fValue; }
    // Sets the value without drawing anything again (the caller invalidates what
    // changed).
    void SetValueNoUpdate(int32 value) { fValue = value; }

    // Sends a copy of the message with the fields "when" (system_time) and
    // "be:value" (the control's value) added.
    status_t Invoke(BMessage* message = nullptr) override;

private:
    std::string fLabel;
    int32 fValue;
};

#endif
