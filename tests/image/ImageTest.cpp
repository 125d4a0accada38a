// The add-on as a host sees it: loaded by file name, driven only through DSPPlugin.h.

#include "AddOnImage.h"
#include "EqualizerBands.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kFile = "DSPPlugin_Equalizer.preferences";
// Grows for the life of the process, so the hook test empties it before the load and again before
// the unload it checks.
std::vector<std::string> gEvents;
std::string gWatchedFile; // the settings file whose existence each event notes

// Returns the command's standard output alone. The exit status is dropped and a failed popen gives
// an empty string, so a tool that cannot run shows up as text unlike the expected one.
std::string Capture(const char* command) {
    std::string out;
    FILE* pipe = popen(command, "r");
    if (!pipe)
        return out;
    char buf[512];
    while (fgets(buf, sizeof buf, pipe))
        out += buf;
    pclose(pipe);
    return out;
}

} // namespace

// The hook image declares this function and leaves its definition to the program, so it needs C
// linkage and default visibility to be found when that image is loaded. With a watched file set,
// an event becomes for example "terminate_after prefs-absent saved".
extern "C" __attribute__((visibility("default"))) void RecordImageEvent(const char* event) {
    std::string entry = event;
    if (!gWatchedFile.empty())
        entry += FileExists(gWatchedFile) ? " saved" : " unsaved";
    gEvents.push_back(entry);
}

TEST(Image, ExportsOnlyNewPlugin) {
    // nm prints address, type and name for each defined dynamic symbol; awk keeps the name, so one
    // exported symbol gives exactly one line.
    std::string symbols = Capture("nm -D --defined-only " EQ_IMAGE_PATH " | awk '{print $3}'");
    EXPECT_EQ(symbols, "NewPlugin\n");
}

TEST(Image, AHostGetsAWorkingPluginThroughTheInterfaceAlone) {
    TempDir dir;
    WriteFileBytes(dir.File(kFile), std::vector<unsigned char>(kSettingsFileLength, 0));
    AddOnImage image;
    ASSERT_GT(image.Id(), 0) << last_load_error();
    NewPluginFunc newPlugin = image.Entry();
    ASSERT_NE(newPlugin, nullptr);

    // The first field starts at 12345 so that the 1 expected below must have been written by
    // NewPlugin.
    PluginConstructorStruct record{12345, dir.Path().c_str()};
    DSPPlugin* plugin = newPlugin(&record);
    EXPECT_EQ(record.addOnValue, 1u);
    EXPECT_STREQ(plugin->shortName, "equalizer");
    EXPECT_STREQ(plugin->description, "Graphical Equalizer - by Marovin");
    EXPECT_EQ(plugin->hostData, 0u);
    EXPECT_FALSE(plugin->hostFlag);

    EXPECT_EQ(plugin->GetFlags(), 0u);
    EXPECT_FALSE(plugin->Init(48000, 2, false));
    EXPECT_EQ(plugin->GetFlags(), 0u);
    ASSERT_TRUE(plugin->Init(44100, 2, false));
    plugin->Cleanup();
    plugin->Flush();
    EXPECT_TRUE(plugin->About(true));
    EXPECT_TRUE(plugin->Prefs(true));

    // Three interleaved stereo frames: six samples of two bytes make the 12 bytes passed and
    // returned. The right channel's second sample goes in as -1 and is expected out as -13812, so
    // the result also depends on the samples before it.
    int16_t frames[6] = {32767, -32768, 16384, -1, 0, 0};
    EXPECT_EQ(plugin->Process(reinterpret_cast<char*>(frames), 12), 12);
    const int16_t expected[6] = {29258, -29259, 28440, -13812, 2861, 4044};
    EXPECT_EQ(std::memcmp(frames, expected, sizeof frames), 0);

    // The object's code lives in the image, so it is deleted while the image is still loaded.
    delete plugin;
    // Deleting the object does not save; only unloading does.
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(dir.File(kFile), bytes));
    EXPECT_EQ(bytes.size(), 10u);
}

TEST(Image, UnloadingSavesAndReallyUnloads) {
    TempDir dir;
    // One byte more than the ten that are saved: the unload writes back 1 to 10 and the 11 is
    // gone.
    WriteFileBytes(dir.File(kFile), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    {
        AddOnImage image;
        ASSERT_GT(image.Id(), 0);
        NewPluginFunc newPlugin = image.Entry();
        ASSERT_NE(newPlugin, nullptr);
        PluginConstructorStruct record{0, dir.Path().c_str()};
        // Creating the plug-in is enough to read the file into the image's store, which outlives
        // the object. With the file then removed, the one found after the unload must be newly
        // written.
        delete newPlugin(&record);
        std::remove(dir.File(kFile).c_str());
        image_id id = image.Id();
        ASSERT_EQ(image.Unload(), B_OK);
        // Saved by the time unload_add_on returns, and the image is gone from memory.
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(ReadFileBytes(dir.File(kFile), bytes));
        EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        // RTLD_NOLOAD yields a handle only for a library already in memory, so null shows that
        // nothing holds the image any more.
        EXPECT_EQ(dlopen(EQ_IMAGE_PATH, RTLD_LAZY | RTLD_NOLOAD), nullptr);
        EXPECT_EQ(unload_add_on(id), B_BAD_IMAGE_ID);
    }
    // A second load starts from a fresh store.
    AddOnImage again;
    void* symbol = nullptr;
    EXPECT_EQ(get_image_symbol(again.Id(), "ThePrefs", B_SYMBOL_TYPE_ANY, &symbol),
              B_ENTRY_NOT_FOUND);
}

// As on the platform, each load_add_on of one file is an image of its own, with its
// own code and static data: two loads, each with a plug-in reading its own settings
// folder, keep their own gains, and unloading one saves its gains while the other
// stays loaded and working.
TEST(Image, EachLoadOfOneFileIsAnImageOfItsOwn) {
    TempDir dir;
    std::string first = dir.File("first"), second = dir.File("second");
    // No value occurs in both sets, so gains that leaked from one image into the other would show.
    std::vector<unsigned char> firstGains = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<unsigned char> secondGains = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    for (const std::string& folder : {first, second})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteFileBytes(first + "/" + kFile, firstGains);
    WriteFileBytes(second + "/" + kFile, secondGains);

    AddOnImage a, b;
    ASSERT_GT(a.Id(), 0) << last_load_error();
    ASSERT_GT(b.Id(), 0) << last_load_error();
    EXPECT_NE(a.Id(), b.Id());
    NewPluginFunc newA = a.Entry(), newB = b.Entry();
    ASSERT_NE(newA, nullptr);
    ASSERT_NE(newB, nullptr);
    EXPECT_NE(reinterpret_cast<void*>(newA), reinterpret_cast<void*>(newB));

    PluginConstructorStruct recordA{0, first.c_str()}, recordB{0, second.c_str()};
    DSPPlugin* pluginA = newA(&recordA);
    DSPPlugin* pluginB = newB(&recordB);
    delete pluginA;
    // Both files go, so what exists after the first unload tells which image saved: the first file
    // must return, the second must not.
    std::remove((first + "/" + kFile).c_str());
    std::remove((second + "/" + kFile).c_str());
    ASSERT_EQ(a.Unload(), B_OK);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(first + "/" + kFile, bytes)) << "the first image did not save";
    EXPECT_EQ(bytes, firstGains);
    EXPECT_FALSE(FileExists(second + "/" + kFile));

    ASSERT_TRUE(pluginB->Init(44100, 2, false));
    int16_t frames[4] = {1000, -1000, 2000, -2000};
    EXPECT_EQ(pluginB->Process(reinterpret_cast<char*>(frames), 8), 8);
    delete pluginB;
    ASSERT_EQ(b.Unload(), B_OK);
    ASSERT_TRUE(ReadFileBytes(second + "/" + kFile, bytes));
    EXPECT_EQ(bytes, secondGains);
    EXPECT_EQ(dlopen(EQ_IMAGE_PATH, RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

TEST(Image, LoadErrorsAreReported) {
    EXPECT_EQ(load_add_on("/nonexistent/image"), B_ENTRY_NOT_FOUND);
    TempDir dir;
    WriteFileBytes(dir.File("junk"), {'n', 'o', 't', ' ', 'e', 'l', 'f'});
    EXPECT_EQ(load_add_on(dir.File("junk").c_str()), B_NOT_AN_EXECUTABLE);
    EXPECT_NE(std::strlen(last_load_error()), 0u);
    void* symbol;
    EXPECT_EQ(get_image_symbol(9999, "NewPlugin", B_SYMBOL_TYPE_ANY, &symbol), B_BAD_IMAGE_ID);
}

TEST(Image, HooksRunAroundTheStoreInOrder) {
    TempDir dir;
    gEvents.clear();
    gWatchedFile.clear();
    AddOnImage image(EQ_HOOK_IMAGE_PATH);
    image_id id = image.Id();
    ASSERT_GT(id, 0) << last_load_error();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"initialize_before prefs-absent",
                                                 "initialize_after prefs-alive"}));
    void* symbol = nullptr;
    ASSERT_EQ(get_image_symbol(id, "NewPlugin", B_SYMBOL_TYPE_TEXT, &symbol), B_OK);
    // NewPlugin is code, so asking for it as data fails. That failure must leave symbol as the
    // lookup before set it, because the call below goes through it.
    EXPECT_EQ(get_image_symbol(id, "NewPlugin", B_SYMBOL_TYPE_DATA, &symbol), B_ENTRY_NOT_FOUND);
    PluginConstructorStruct record{0, dir.Path().c_str()};
    delete reinterpret_cast<NewPluginFunc>(symbol)(&record);

    gEvents.clear();
    // From here each event also tells whether the file exists. None was written beforehand, so
    // unsaved turning into saved places the save between the two terminate hooks, along with the
    // store's destruction.
    gWatchedFile = dir.File(kFile);
    ASSERT_EQ(image.Unload(), B_OK);
    gWatchedFile.clear();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"terminate_before prefs-alive unsaved",
                                                 "terminate_after prefs-absent saved"}));
    EXPECT_TRUE(FileExists(dir.File(kFile)));
}
