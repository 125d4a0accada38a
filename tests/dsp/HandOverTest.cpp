// The gain hand-over between the panel's thread (SetGain) and the audio thread
// (Process): free of data races, and no change is lost.

#include "MyPlugin.h"
#include "Preferences.h"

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

    signed char last[kBandCount] = {};
    for (int n = 0; n < 200000; n++) {
        unsigned char band = static_cast<unsigned char>(n % kBandCount);
        last[band] = static_cast<signed char>((n * 7) % 199 - 99);
        ThePrefs.SetGain(band, last[band]);
    }
    done.store(true, std::memory_order_release);
    audio.join();

    plugin.Process(reinterpret_cast<char*>(buffer.data()), 0);
    for (int i = 0; i < kBandCount; i++)
        EXPECT_EQ(plugin.gainFactor[i], last[i] / 100.0f) << "band " << i;
    EXPECT_FALSE(ThePrefs.PrefsChanged());
}

namespace {

// One stream of a plug-in object in an audio thread of its own. After every buffer it
// publishes the factors that buffer was equalized with.
class Stream {
public:
    Stream() : plugin(&record) {
        EXPECT_TRUE(plugin.Init(44100, 2, false));
        thread = std::thread([this] { Run(); });
    }
    ~Stream() {
        stop.store(true);
        thread.join();
    }
    // Buffers begun so far.
    uint64_t Started() const { return started.load(); }
    // Waits until buffer n is done and returns the factor of band that it (or a later
    // buffer) used.
    float FactorFrom(uint64_t n, int band) const {
        while (done.load(std::memory_order_acquire) < n)
            std::this_thread::yield();
        return factors[band].load(std::memory_order_relaxed);
    }

private:
    void Run() {
        std::vector<int16> buffer(2 * 32, 1000);
        while (!stop.load()) {
            uint64_t n = started.fetch_add(1) + 1;
            plugin.Process(reinterpret_cast<char*>(buffer.data()),
                           static_cast<int32>(buffer.size() * 2));
            for (int i = 0; i < kBandCount; i++)
                factors[i].store(plugin.gainFactor[i], std::memory_order_relaxed);
            done.store(n, std::memory_order_release);
        }
    }

    PluginConstructorStruct record{0, nullptr};
    MyPlugin plugin;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> started{0};
    std::atomic<uint64_t> done{0};
    std::atomic<float> factors[kBandCount] = {};
    std::thread thread;
};

void ResetGains() {
    for (unsigned char band = 0; band < kBandCount; band++)
        ThePrefs.SetGain(band, 0);
    ThePrefs.PrefsChanged();
}

} // namespace

// The change flag is the whole image's, but every live object must take a change up.
TEST(HandOver, EachOfTwoObjectsTakesAChangeAtItsNextBuffer) {
    ResetGains();
    PluginConstructorStruct record{0, nullptr};
    MyPlugin first(&record), second(&record);
    ASSERT_TRUE(first.Init(44100, 2, false));
    ASSERT_TRUE(second.Init(44100, 2, false));
    std::vector<int16> buffer(2 * 16, 500);
    auto process = [&](MyPlugin& plugin) {
        plugin.Process(reinterpret_cast<char*>(buffer.data()),
                       static_cast<int32>(buffer.size() * 2));
    };
    for (auto [taker, other] : {std::pair{&first, &second}, std::pair{&second, &first}}) {
        signed char gain = taker == &first ? 40 : -25;
        ThePrefs.SetGain(5, gain);
        process(*taker);
        EXPECT_EQ(taker->gainFactor[5], gain / 100.0f);
        process(*other);
        EXPECT_EQ(other->gainFactor[5], gain / 100.0f) << "the other object kept the old gain";
        EXPECT_FALSE(ThePrefs.PrefsChanged());
    }
    ResetGains();
}

TEST(HandOver, TwoStreamsBothTakeEveryChangeAtTheirNextBuffer) {
    ResetGains();
    {
        Stream a, b;
        for (int n = 1; n <= 2000; n++) {
            int band = n % kBandCount;
            auto gain = static_cast<signed char>((n * 37) % 199 - 99);
            ThePrefs.SetGain(static_cast<unsigned char>(band), gain);
            // A buffer begun after the change was made must use it, in both streams.
            uint64_t nextA = a.Started() + 1, nextB = b.Started() + 1;
            ASSERT_EQ(a.FactorFrom(nextA, band), gain / 100.0f) << "change " << n;
            ASSERT_EQ(b.FactorFrom(nextB, band), gain / 100.0f) << "change " << n;
        }
    }
    ResetGains();
}
