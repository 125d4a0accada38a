// The gain hand-over between the panel's thread (SetGain) and the audio thread
// (Process): free of data races, and no change is lost.

#include "MyPlugin.h"
#include "settings/Preferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(HandOver, ConcurrentChangesAreNeverLost) {
    PluginConstructorStruct record{0, nullptr};
    MyPlugin plugin(&record);
    ASSERT_TRUE(plugin.Init(44100, 2, false));

    std::atomic<bool> done{false};
    std::vector<int16> buffer(64 * 2, 1000);
    std::thread audio([&] {
        while (!done.load(std::memory_order_acquire))
            plugin.Process(reinterpret_cast<char*>(buffer.data()),
                           static_cast<int32>(buffer.size() * 2));
    });

    signed char last[10] = {};
    // Each band is changed 20000 times, with gains from -99 to 99: n = 0 gives band 0 a gain of
    // -99, and n = 199990 leaves it at 65.
    for (int n = 0; n < 200000; n++) {
        unsigned char band = static_cast<unsigned char>(n % 10);
        last[band] = static_cast<signed char>((n * 7) % 199 - 99);
        ThePrefs.SetGain(band, last[band]);
    }
    done.store(true, std::memory_order_release);
    audio.join();

    // The last changes may come after the audio thread's final block, so one more call, with no
    // samples, takes them over; after the join no other thread is in Process.
    plugin.Process(reinterpret_cast<char*>(buffer.data()), 0);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(plugin.gainFactor[i], last[i] / 100.0f) << "band " << i;
    EXPECT_FALSE(ThePrefs.PrefsChanged());
}
