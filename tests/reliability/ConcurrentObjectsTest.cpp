// Several host threads making, using and deleting plug-in objects of one loaded image at
// the same time, each with a folder string of its own that it frees after the deletion.
// The store's folder and gains must come through whole: clean under the sanitizers, and
// the save at unload writes the gains of the folder it saves into.

#include "AddOnHost.h"
#include "EqualizerBands.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

TEST(ConcurrentObjects, EightThreadsConstructingAtOnceKeepTheStoreWhole) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 600;
    // Each folder's file holds its own ten bytes; nothing changes a gain, so the save at
    // unload must give every file back as it was, whichever folder the last object named.
    TempDir dirs[3];
    std::vector<unsigned char> contents[3];
    for (int f = 0; f < 3; f++) {
        for (int band = 0; band < kBandCount; band++)
            contents[f].push_back(static_cast<unsigned char>(10 * (f + 1) + band));
        WriteFileBytes(SettingsPath(dirs[f].Path()), contents[f]);
    }

    AddOnImage image;
    ASSERT_TRUE(image.Loaded()) << last_load_error();
    NewPluginFunc entry = image.Entry();
    ASSERT_NE(entry, nullptr);

    std::atomic<int> failures{0};
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> hosts;
    for (int t = 0; t < kThreads; t++) {
        hosts.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            std::vector<int16_t> frames(2 * 128);
            for (int round = 0; round < kRounds; round++) {
                // A string of the host's own, gone (and its bytes reused) after the
                // deletion; the default folder now and then as well.
                int pick = (t + round) % 4;
                auto folder = pick < 3 ? std::make_unique<std::string>(dirs[pick].Path()) : nullptr;
                PluginConstructorStruct record{0, folder ? folder->c_str() : nullptr};
                DSPPlugin* plugin = entry(&record);
                if (!plugin || record.addOnValue != 1 || !plugin->Init(44100, 2, false)) {
                    failures.fetch_add(1);
                    delete plugin;
                    continue;
                }
                for (size_t i = 0; i < frames.size(); i++)
                    frames[i] = static_cast<int16_t>((i * 7919 + round) % 20000 - 10000);
                int32 bytes = static_cast<int32>(frames.size() * 2);
                if (plugin->Process(reinterpret_cast<char*>(frames.data()), bytes) != bytes)
                    failures.fetch_add(1);
                delete plugin;
                if (folder)
                    folder->assign(folder->size(), 'x');
            }
        });
    }
    for (auto& host : hosts)
        host.join();
    EXPECT_EQ(failures.load(), 0);

    // The last object's folder decides where the unload saves; make it a known one.
    auto last = std::make_unique<std::string>(dirs[0].Path());
    delete image.NewPlugin(last->c_str());
    ASSERT_EQ(image.Unload(), B_OK);
    for (int f = 0; f < 3; f++) {
        SCOPED_TRACE("folder " + std::to_string(f));
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(ReadFileBytes(SettingsPath(dirs[f].Path()), bytes));
        EXPECT_EQ(bytes, contents[f]);
        EXPECT_EQ(ListFolder(dirs[f].Path()).size(), 1u) << "a temporary file was left";
    }
}
