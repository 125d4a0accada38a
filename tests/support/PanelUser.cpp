#include "PanelUser.h"

#include "EqualizerBands.h"

#include <Desktop.h>

#include <gtest/gtest.h>

#include <thread>

void ActAsPanelUser(const PanelUserPlan& plan, std::mt19937& rng, const OnDrag& onDrag,
                    PanelUserTally& tally) {
    auto deadline = std::chrono::steady_clock::now() + plan.maxTime;
    for (long round = 0; tally.drags < plan.drags && round < plan.maxRounds &&
                         std::chrono::steady_clock::now() < deadline;
         round++) {
        auto windows = desktop::WindowsTitled("Equalizer");
        ASSERT_LE(windows.size(), 1u);
        if (windows.empty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        int32 window = windows.front().id;
        if (round % plan.closeEvery == plan.closeEvery - 1) {
            tally.closes += desktop::ClickCloseBox(window);
            continue;
        }
        auto sliders = desktop::Sliders(window);
        if (sliders.size() != kBandCount)
            continue; // going or gone meanwhile
        int band = static_cast<int>(rng() % kBandCount);
        int32 gain = static_cast<int32>(rng() % 199) - 99;
        bool confirmed = desktop::DragSlider(window, sliders[static_cast<size_t>(band)].id, gain);
        if (confirmed)
            tally.drags++;
        onDrag(band, gain, confirmed);
    }
}
