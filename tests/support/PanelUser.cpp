/*
 * Plays a user at the Equalizer panel in rounds, each of which looks the window up afresh because
 * other threads may close it in between. A round clicks the close box, makes an ordinary drag that
 * may miss, or calls SureDrag, which repeats one drag until it is confirmed. All of them add to
 * the caller's tally, whose drag count also decides when the run ends.
 */
#include "PanelUser.h"

#include "EqualizerBands.h"

#include <DesktopRobot.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The drag the window must take, made again until one does, with the others held.
void SureDrag(const PanelUserPlan& plan, std::mt19937& rng, const OnDrag& onDrag,
              PanelUserTally& tally) {
    plan.hold(true);
    // Lets the others go on every way out, also when ASSERT_LE returns early.
    struct Release {
        const std::function<void(bool)>* hold;
        ~Release() { (*hold)(false); }
    } release{&plan.hold};
    // Drawn once, before the loop, so that retries use no further random numbers. The remainder is
    // 0..198, which gives a gain of -99..99: 150 becomes 51.
    int band = static_cast<int>(rng() % kBandCount);
    int32 gain = static_cast<int32>(rng() % 199) - 99;
    for (;;) {
        auto windows = desktop::WindowsTitled("Equalizer");
        ASSERT_LE(windows.size(), 1u);
        auto sliders = windows.empty() ? std::vector<desktop::SliderInfo>()
                                       : desktop::Sliders(windows.front().id);
        if (sliders.size() != kBandCount) { // none yet, or going meanwhile
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        bool confirmed =
            desktop::DragSlider(windows.front().id, sliders[static_cast<size_t>(band)].id, gain);
        // Reports failed tries too, since their gain may have been stored.
        onDrag(band, gain, confirmed);
        if (confirmed) {
            tally.drags++;
            tally.sure++;
            // The run's first close is one that surely reaches a window.
            if (plan.closeEvery > 0 && tally.closes == 0)
                tally.closes += desktop::ClickCloseBox(windows.front().id);
            return;
        }
    }
}

} // namespace

void ActAsPanelUser(const PanelUserPlan& plan, std::mt19937& rng, const OnDrag& onDrag,
                    PanelUserTally& tally) {
    auto deadline = std::chrono::steady_clock::now() + plan.maxTime;
    // The deadline counts only from plan.floor on, but maxRounds ends the run regardless. With
    // drags 100 and floor 20, a deadline that passes at 12 confirmed drags lets the run go on to
    // 20.
    for (long round = 0; tally.drags < plan.drags && round < plan.maxRounds &&
                         (tally.drags < plan.floor || std::chrono::steady_clock::now() < deadline);
         round++) {
        auto windows = desktop::WindowsTitled("Equalizer");
        ASSERT_LE(windows.size(), 1u);
        bool closeRound = round % plan.closeEvery == plan.closeEvery - 1;
        // With closeEvery 10 and sureEvery 5, round 4 is a sure drag and round 9, due for both, a
        // close.
        if (!closeRound && plan.sureEvery > 0 && round % plan.sureEvery == plan.sureEvery - 1) {
            // A fatal failure inside SureDrag returns only from SureDrag; this macro ends the run
            // as well.
            ASSERT_NO_FATAL_FAILURE(SureDrag(plan, rng, onDrag, tally));
            continue;
        }
        if (windows.empty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        int32 window = windows.front().id;
        if (closeRound) {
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
