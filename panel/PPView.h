// The view that fills the panel window: ten vertical band sliders. Moving one sends
// message 777 with its band in "band_id"; the view stores the slider's value as that
// band's gain.
#ifndef PP_VIEW_H
#define PP_VIEW_H

#include "EqualizerBands.h"

#include <View.h>

#include <array>

class BSlider;

// Band slider moved; field "band_id" (int8) holds the band.
constexpr uint32 kBandMovedMessage = 777;

// Slider labels by band: the contract's labels. The platform's conventions for plug-in
// panels fix the name.
extern const std::array<const char*, kBandCount> eqs;

// The platform's conventions for plug-in panels fix the name.
class PPView : public BView {
public:
    // Host thread (the window's constructor).
    PPView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    // Window thread, with the window.
    ~PPView() override;

    // Window thread: stores a moved slider's value, then passes every message on.
    void MessageReceived(BMessage* message) override;
    // Host thread that adds the view to the window: makes the ten sliders.
    void AttachedToWindow() override;

    // Window thread: sets the band's slider label again. Not called by the add-on.
    void SetSliderLabel(int32 band);
    // Does nothing. Not called by the add-on.
    void UpdateControls();

    BSlider* sliders[kBandCount];
};

#endif
