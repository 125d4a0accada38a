/*
 * Builds the band sliders when the view joins a window and starts them from the gains in ThePrefs.
 * A moved slider sends its message to this view, which reads the slider's value and stores it
 * through ThePrefs.SetGain.
 */
#include "PPView.h"

#include "Preferences.h"

#include <Message.h>
#include <Slider.h>

const std::array<const char*, kBandCount> eqs = kBandLabels;

PPView::PPView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags) {}

PPView::~PPView() {}

void PPView::AttachedToWindow() {
    BRect bounds = Bounds();
    BRect frame;
    frame.left = bounds.left + 5;
    frame.right = frame.left + 30;
    frame.top = bounds.top + 10;
    frame.bottom = bounds.bottom - 10;

    for (int i = 0; i < kBandCount; i++) {
        // The slider takes ownership of its message, so each one needs its own.
        BMessage* message = new BMessage(kBandMovedMessage);
        message->AddInt8("band_id", static_cast<int8>(i));
        BSlider* slider =
            new BSlider(frame, "", "", message, kMinGain, kMaxGain, B_VERTICAL, B_BLOCK_THUMB,
                        B_FOLLOW_TOP_BOTTOM, B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
        sliders[i] = slider;
        // Without a target of its own, a control reports to its window and the handler below would
        // not see the move.
        slider->SetTarget(this);
        slider->SetKeyIncrementValue(9);
        slider->SetHashMarks(B_HASH_MARKS_BOTH);
        slider->SetHashMarkCount(3);
        slider->SetBarThickness(1.0);
        slider->SetValue(static_cast<int32>(ThePrefs.gains[i].load(std::memory_order_relaxed)));
        slider->SetLabel(eqs[static_cast<std::size_t>(i)]);
        AddChild(slider);

        // Frames are 30 wide but step by 25, so neighbours overlap: 5 to 35, then 30 to 60.
        frame.left = frame.left + 25;
        frame.right = frame.left + 30;
    }
}

void PPView::MessageReceived(BMessage* message) {
    if (message->what == kBandMovedMessage) {
        // Only the view's own sliders send 777; anything else without a valid band
        // changes nothing.
        int8 band = 0;
        if (message->FindInt8("band_id", 0, &band) == B_OK && band >= 0 && band < kBandCount) {
            // The message carries only the band, so the value is the slider's current one, even if
            // it moved again meanwhile.
            int32 value = sliders[band]->Value();
            ThePrefs.SetGain(static_cast<unsigned char>(band), static_cast<signed char>(value));
        }
    }
    BView::MessageReceived(message);
}

// Needs the sliders that AttachedToWindow makes, so call it only after that.
void PPView::SetSliderLabel(int32 band) {
    if (band >= 0 && band < kBandCount)
        sliders[band]->SetLabel(eqs[static_cast<std::size_t>(band)]);
}

void PPView::UpdateControls() {}
