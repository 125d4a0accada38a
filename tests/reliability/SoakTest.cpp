// Long runs, bounded in count: the image loaded and unloaded over and over with the
// settings right every time, and the gain hand-over under a million changes. Each
// takes a few seconds at most, also under the sanitizers.

#include "AddOnHost.h"
#include "DrawnRounds.h"
#include "HoldGate.h"

#include "MyPlugin.h"
#include "Noise.h"
#include "PanelUser.h"
#include "Preferences.h"

#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <DesktopRobot.h>
#include <PlatformTesting.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// What the equalizer makes of input with these gains, computed in this process.
std::vector<int16> Reference(const std::vector<signed char>& gains, std::vector<int16> input) {
    PluginConstructorStruct record{0, "/nonexistent/eq-soak"};
    MyPlugin plugin(&record); // before the gains are set: its construction loads the store
    for (int i = 0; i < kBandCount; i++)
        ThePrefs.SetGain(static_cast<unsigned char>(i), gains[i]);
    ThePrefs.PrefsChanged();
    EXPECT_TRUE(plugin.Init(44100, 2, false));
    plugin.Process(reinterpret_cast<char*>(input.data()), static_cast<int32>(input.size() * 2));
    return input;
}

} // namespace

TEST(Soak, TheImageLoadedAndUnloadedAThousandTimesKeepsTheSettingsRight) {
    const int rounds = 1000;
    TempDir dir;
    std::mt19937 rng(4242);
    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Any byte, the ones only a file can hold (-128 to -100, 100 to 127) included.
        std::vector<signed char> gains(kBandCount);
        for (auto& g : gains)
            g = static_cast<signed char>(rng() % 256);
        std::vector<unsigned char> bytes(gains.begin(), gains.end());
        WriteFileBytes(SettingsPath(dir.Path()), bytes);

        AddOnImage image;
        ASSERT_TRUE(image.Loaded()) << last_load_error();
        DSPPlugin* plugin = image.NewPlugin(dir.Path().c_str());
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->Init(44100, 2, false));
        auto input = Noise(64, rng);
        auto output = input;
        ASSERT_EQ(plugin->Process(reinterpret_cast<char*>(output.data()),
                                  static_cast<int32>(output.size() * 2)),
                  static_cast<int32>(output.size() * 2));
        ASSERT_EQ(output, Reference(gains, input));
        delete plugin;

        std::remove(SettingsPath(dir.Path()).c_str());
        ASSERT_EQ(image.Unload(), B_OK);
        ASSERT_EQ(dlopen(EQ_IMAGE_PATH, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "still mapped";
        std::vector<unsigned char> saved;
        ASSERT_TRUE(ReadFileBytes(SettingsPath(dir.Path()), saved));
        ASSERT_EQ(saved, bytes);
        ASSERT_EQ(ListFolder(dir.Path()).size(), 1u);
    }
}

// A writer thread makes a million changes while the audio thread processes buffers.
// Every factor the audio thread holds is one a gain was set to; and every ten changes
// the writer pauses until a Process that began after its last change is done, whose
// factors must then be those of the last gains: a hundred thousand checks that no
// change was lost, and a last one after the writer has stopped. The audio thread
// mostly processes empty buffers, so that it takes the flag as often as it can.
TEST(Soak, AMillionGainChangesAgainstProcessLoseNone) {
    constexpr int kChanges = 1000000;
    constexpr int kChangesPerCheck = 10;
    for (int band = 0; band < kBandCount; band++)
        ThePrefs.SetGain(static_cast<unsigned char>(band), 0);
    ThePrefs.PrefsChanged();
    PluginConstructorStruct record{0, "/nonexistent/eq-soak"};
    MyPlugin plugin(&record);
    ASSERT_TRUE(plugin.Init(44100, 2, false));

    auto isFactor = [](float factor) {
        for (int g = -99; g <= 99; g++)
            if (factor == static_cast<float>(g) / 100.0f)
                return true;
        return false;
    };

    std::atomic<bool> done{false};
    std::atomic<int> requested{0}, served{0};
    float seen[kBandCount] = {}; // the factors of the Process that served the last request
    long buffers = 0, strange = 0;
    std::thread audio([&] {
        std::vector<int16> buffer(32 * 2);
        while (!done.load(std::memory_order_acquire)) {
            int request = requested.load(std::memory_order_acquire);
            for (auto& s : buffer)
                s = 1000;
            bool frames = buffers % 16 == 0;
            plugin.Process(reinterpret_cast<char*>(buffer.data()),
                           frames ? static_cast<int32>(buffer.size() * 2) : 0);
            for (float factor : plugin.gainFactor)
                strange += !isFactor(factor);
            buffers++;
            if (request != served.load(std::memory_order_relaxed)) {
                std::copy(std::begin(plugin.gainFactor), std::end(plugin.gainFactor), seen);
                served.store(request, std::memory_order_release);
            }
        }
    });

    std::mt19937 rng(99);
    signed char last[kBandCount] = {};
    int checks = 0, lost = 0;
    for (int n = 1; n <= kChanges; n++) {
        auto band = static_cast<unsigned char>(rng() % kBandCount);
        last[band] = static_cast<signed char>(static_cast<int>(rng() % 199) - 99);
        ThePrefs.SetGain(band, last[band]);
        if (n % kChangesPerCheck != 0)
            continue;
        requested.store(++checks, std::memory_order_release);
        while (served.load(std::memory_order_acquire) != checks)
            std::this_thread::yield();
        for (int i = 0; i < kBandCount; i++)
            lost += seen[i] != last[i] / 100.0f;
    }
    done.store(true, std::memory_order_release);
    audio.join();

    char none[1];
    plugin.Process(none, 0);
    for (int i = 0; i < kBandCount; i++)
        EXPECT_EQ(plugin.gainFactor[i], last[i] / 100.0f) << "band " << i;
    EXPECT_FALSE(ThePrefs.PrefsChanged());
    EXPECT_EQ(lost, 0) << "factors behind the last gains at " << checks << " checks";
    EXPECT_EQ(strange, 0) << "factors that no gain was set to";
    std::printf("%d changes, %d checks, %ld buffers processed\n", kChanges, checks, buffers);
}

// Ten thousand rounds of a user on the panel of the loaded image: drag a slider, now
// and then close the window, while two host threads keep asking for the panel, a
// third makes and deletes plug-in objects (each deletion closes the panel) and the
// audio thread runs. Never two windows; at the end the audio and the settings file
// hold the last value dragged on every band (or, where the window went while a later
// drag was under way, possibly that drag's value).
//
// How many drags a window takes before the deletions close it depends on the machine:
// where a front end draws each new window and drawing is slow (the thread sanitizer),
// most windows are gone before a drag reaches them. So every seventh round the
// deleting thread is held while the user drags until a window takes the drag: the run
// reaches its count of confirmed drags in a bounded number of rounds on any machine,
// and the other rounds stay as rough as the machine makes them.
TEST(Soak, TenThousandPanelRoundsThroughTheImage) {
#ifdef EQ_FRONT_END_ATTACHED
    // A front end in this process draws every window as it changes.
    constexpr int kRounds = 10000 / kDrawnRoundDivisor;
#else
    constexpr int kRounds = 10000;
#endif
    platform_testing::SetSnoozeDivisor(1000); // a deletion's 0.4 s wait for the window takes 0.4 ms
    platform_testing::ResetPeakWindowCount();
    TempDir dir;
    WriteFileBytes(SettingsPath(dir.Path()), std::vector<unsigned char>(kSettingsFileLength, 0));
    std::string folder = dir.Path();
    // What each band may hold: the last value a drag was confirmed for, and the values
    // of later drags that did not return true (the window went meanwhile; the value
    // may have been stored all the same).
    std::vector<std::vector<signed char>> candidates(kBandCount, std::vector<signed char>{0});

    AddOnImage image;
    ASSERT_TRUE(image.Loaded()) << last_load_error();
    NewPluginFunc entry = image.Entry();
    ASSERT_NE(entry, nullptr);
    PluginConstructorStruct record{0, folder.c_str()};
    DSPPlugin* plugin = entry(&record);
    ASSERT_TRUE(plugin->Init(44100, 2, false));

    std::atomic<bool> stop{false};
    std::atomic<int> running{4};
    std::atomic<long> objects{0};
    HoldGate deletions;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; i++)
        threads.emplace_back([&] {
            while (!stop.load()) {
                plugin->Prefs(false);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            running--;
        });
    threads.emplace_back([&] {
        std::vector<int16> buffer(2 * 64, 1000);
        while (!stop.load())
            plugin->Process(reinterpret_cast<char*>(buffer.data()),
                            static_cast<int32>(buffer.size() * 2));
        running--;
    });
    threads.emplace_back([&] {
        PluginConstructorStruct own{0, folder.c_str()};
        for (long n = 0; !stop.load(); n++) {
            deletions.Pass();
            DSPPlugin* other = entry(&own);
            if (n % 2)
                other->Prefs(false);
            delete other;
            objects++;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        deletions.Finish();
        running--;
    });

    std::mt19937 rng(31);
    int unsure = 0;
    PanelUserTally user;
    PanelUserPlan plan;
    plan.drags = kRounds;
    plan.maxRounds = 50L * kRounds;
    plan.closeEvery = 20;
    plan.sureEvery = 7;
    plan.hold = [&](bool hold) { hold ? deletions.Hold() : deletions.Release(); };
    ASSERT_NO_FATAL_FAILURE(ActAsPanelUser(
        plan, rng,
        [&](int band, int32 gain, bool confirmed) {
            auto value = static_cast<signed char>(gain);
            auto& possible = candidates[static_cast<size_t>(band)];
            if (confirmed) {
                possible = {value};
            } else {
                possible.push_back(value);
                unsure++;
            }
        },
        user));
    int drags = user.drags, closes = user.closes;
    stop = true;
    for (int i = 0; i < 20000 && running.load() > 0; i++) {
        for (const auto& w : desktop::WindowsTitled("Equalizer"))
            desktop::ClickCloseBox(w.id);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(drags, kRounds);
    EXPECT_EQ(platform_testing::PeakWindowCount(), 1);

    // The audio holds the last gains from its next buffer on, and the file gets the same
    // gains at unload.
    std::vector<int16> input(2 * 64);
    std::mt19937 noise(8);
    for (auto& s : input)
        s = static_cast<int16>(static_cast<int>(noise() % 65536) - 32768);
    ASSERT_TRUE(plugin->Init(44100, 2, false));
    auto output = input;
    plugin->Process(reinterpret_cast<char*>(output.data()), static_cast<int32>(output.size() * 2));
    // The last deletion waits for the window in real time, and the window's thread must
    // be out of the image's code before the image goes, as a host waits for it: with
    // the short wait a slow machine unloaded the image under a window still quitting.
    platform_testing::SetSnoozeDivisor(1);
    delete plugin;
    ASSERT_TRUE(WaitUntil([] { return platform_testing::LiveWindowThreads() == 0; }));
    ASSERT_EQ(image.Unload(), B_OK);

    std::vector<unsigned char> saved;
    ASSERT_TRUE(ReadFileBytes(SettingsPath(dir.Path()), saved));
    ASSERT_EQ(saved.size(), 10u);
    std::vector<signed char> gains(saved.begin(), saved.end());
    for (size_t band = 0; band < kBandCount; band++) {
        const auto& possible = candidates[band];
        EXPECT_NE(std::find(possible.begin(), possible.end(), gains[band]), possible.end())
            << "band " << band << " holds " << int(gains[band]) << ", last dragged "
            << int(possible.front());
    }
    EXPECT_EQ(output, Reference(gains, input));
    std::printf("%d drags (%d of them with the deletions held, %d more unconfirmed), %d "
                "closes, %ld plug-in objects made and deleted\n",
                drags, user.sure, unsure, closes, objects.load());
}
