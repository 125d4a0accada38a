// Everything at once: host threads asking for the panel, the audio thread running
// buffers, plug-in objects made and deleted, and a user dragging sliders and closing
// the window; once with no front end, once with one watching, so that every window
// draws as it changes while a front-end thread takes snapshots. Never two panel
// windows; every drag that reached the window is stored, and the audio ends up with
// the stored gains.

#include "DrawnRounds.h"
#include "HoldGate.h"
#include "PanelFixture.h"
#include "PanelUser.h"

#include "PPWindow.h"
#include "Preferences.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace {

// A front end: told of each change, it copies what every window shows.
class Watcher {
public:
    Watcher() {
        desktop::SetChangeListener([this] {
            changes++;
            wake.notify_one();
        });
        thread = std::thread([this] {
            int seen = 0;
            desktop::Pixels pixels; // reused, as a front end would
            while (!stop.load()) {
                {
                    std::unique_lock guard(lock);
                    wake.wait_for(guard, std::chrono::milliseconds(50),
                                  [&] { return stop.load() || changes.load() != seen; });
                }
                seen = changes.load();
                for (const desktop::WindowInfo& w : desktop::Windows())
                    snapshots += desktop::Snapshot(w.id, &pixels);
            }
        });
    }
    ~Watcher() {
        stop = true;
        wake.notify_one();
        thread.join();
        desktop::SetChangeListener(nullptr);
    }
    std::atomic<int> snapshots{0};

private:
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
};

class PanelStress : public Panel, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(PanelStress, NeverTwoWindowsAndNoLostGain) {
    // Each deletion with a window open waits 0.4 ms instead of 0.4 s; the calls made
    // are the same.
    platform_testing::SetSnoozeDivisor(1000);
    ASSERT_TRUE(plugin->Init(44100, 2, false));
    std::unique_ptr<Watcher> watcher;
    if (GetParam())
        watcher = std::make_unique<Watcher>();

    std::atomic<bool> stop{false};
    std::atomic<int> objectRounds{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; i++)
        threads.emplace_back([&] {
            while (!stop.load()) {
                plugin->Prefs(false);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    threads.emplace_back([&] {
        std::vector<int16> buffer(2 * 256, 1000);
        while (!stop.load()) {
            plugin->Process(reinterpret_cast<char*>(buffer.data()),
                            static_cast<int32>(buffer.size() * 2));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    HoldGate deletions;
    threads.emplace_back([&] {
        for (int round = 0; !stop.load(); round++) {
            deletions.Pass();
            auto other = std::make_unique<MyPlugin>(&record);
            if (round % 2)
                other->Prefs(false);
            other.reset();
            objectRounds++;
        }
        deletions.Finish();
    });

    // The user.
    std::mt19937 rng(7);
    PanelUserTally user;
    int lost = 0;
    PanelUserPlan plan;
    plan.drags = 5000;
#ifdef EQ_FRONT_END_ATTACHED
    // A front end in this process draws every window as it changes.
    plan.drags /= kDrawnRoundDivisor;
#endif
    if (GetParam()) {
        // Watched, every window draws as it changes and each new one draws all of
        // itself, which makes a round far dearer under the sanitizers: as many drags
        // as half a minute allows, and at least the floor however long that takes.
        plan.drags = 1000;
        plan.maxTime = std::chrono::seconds(30);
        plan.floor = 10;
    }
    plan.closeEvery = 25;
    // Every tenth round the deletions are held while the user drags until a window
    // takes the drag: where windows seldom live long enough for a drag (slow drawing,
    // a busy machine), the drags still come, in a bounded number of rounds.
    plan.sureEvery = 10;
    plan.hold = [&](bool hold) { hold ? deletions.Hold() : deletions.Release(); };
    ASSERT_NO_FATAL_FAILURE(ActAsPanelUser(
        plan, rng,
        [&](int band, int32 value, bool confirmed) {
            if (confirmed)
                lost += ThePrefs.gains[band].load() != value;
        },
        user));
    int drags = user.drags;
    int closes = user.closes;
    // A deletion waits only for the window it asked to quit, however many the host
    // threads open meanwhile: every thread stops without the user's help.
    stop = true;
    for (auto& t : threads)
        t.join();
    if (watcher) {
        EXPECT_GT(watcher->snapshots.load(), 0);
    }
    watcher.reset();

    EXPECT_GE(drags, GetParam() ? plan.floor : plan.drags);
    EXPECT_GT(closes, 0);
    EXPECT_GT(objectRounds.load(), 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(platform_testing::PeakWindowCount(), 1);

    // The audio object holds exactly the stored gains after its next buffer.
    std::vector<int16> buffer(8, 0);
    plugin->Process(reinterpret_cast<char*>(buffer.data()), 16);
    for (int band = 0; band < kBandCount; band++)
        EXPECT_EQ(plugin->gainFactor[band], ThePrefs.gains[band].load() / 100.0f) << band;
    std::printf("drags %d, closes %d, objects made and deleted %d\n", drags, closes,
                objectRounds.load());
}

INSTANTIATE_TEST_SUITE_P(FrontEnd, PanelStress, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Watched" : "Unwatched";
                         });
