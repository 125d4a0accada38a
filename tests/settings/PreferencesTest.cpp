// The gain store: loading, saving, path composition and the change flag.

#include "Preferences.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const char* kFile = "DSPPlugin_Equalizer.preferences";

// Widened to int so that negative gains compare with plain numbers and failures print as numbers.
std::vector<int> Gains(const Preferences& p) {
    std::vector<int> out;
    for (const auto& g : p.gains)
        out.push_back(g.load());
    return out;
}

std::vector<unsigned char> SavedBytes(const TempDir& dir) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(ReadFileBytes(dir.File(kFile), bytes));
    return bytes;
}

} // namespace

// The gains column serves twice: as the values expected in memory after Init and, cast to bytes,
// as the file expected after destruction.
struct LoadCase {
    const char* what;
    std::vector<unsigned char> file; // empty with missing=true: no file at all
    bool missing;
    std::vector<int> gains;
};

class Loading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Loading, ReadsUpToTenBytesAndRoundTripsAtDestruction) {
    const auto& c = GetParam();
    TempDir dir;
    if (!c.missing)
        WriteFileBytes(dir.File(kFile), c.file);
    {
        // The inner scope matters: the destructor does the saving, so the file can be checked only
        // after the closing brace.
        Preferences prefs;
        prefs.Init(dir.Path().c_str());
        EXPECT_EQ(Gains(prefs), c.gains) << c.what;
        EXPECT_FALSE(prefs.PrefsChanged());
    }
    // The cast turns -99 back into 157, which is 0x9d. Even a missing or empty file ends up as ten
    // zero bytes, and a file of twelve is cut to ten.
    std::vector<unsigned char> expected(c.gains.begin(), c.gains.end());
    EXPECT_EQ(SavedBytes(dir), expected) << c.what;
}

// Bytes are read as signed: 0x9d is 157 - 256 = -99, 0x80 is -128 and 0x7f is 127. Tests are named
// by index because the descriptions contain spaces, which gtest does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(
    Files, Loading,
    ::testing::Values(LoadCase{"missing", {}, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      LoadCase{"empty", {}, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      LoadCase{"4 bytes", {1, 2, 3, 4}, false, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0}},
                      LoadCase{"10 bytes",
                               {10, 20, 30, 40, 50, 60, 70, 80, 90, 99},
                               false,
                               {10, 20, 30, 40, 50, 60, 70, 80, 90, 99}},
                      LoadCase{"12 bytes",
                               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                               false,
                               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      LoadCase{"0x9d is -99, out of range kept",
                               {0x9d, 0x80, 0x7f},
                               false,
                               {-99, -128, 127, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST(Preferences, ComposesThePathWithOneInsertedSlash) {
    char buffer[256];
    Preferences prefs;
    // Before any Init the path falls back to the built-in settings folder.
    EXPECT_STREQ(prefs.SettingsFileName(buffer, kFile),
                 "/boot/home/config/settings/Quorin/DSPPlugin_Equalizer.preferences");
    // The slash is added without looking at the folder's end, so a trailing one gives two in a
    // row.
    prefs.Init("/tmp/some/folder/");
    EXPECT_STREQ(prefs.SettingsFileName(buffer, kFile),
                 "/tmp/some/folder//DSPPlugin_Equalizer.preferences");
    prefs.Init("/tmp/x");
    EXPECT_STREQ(prefs.SettingsFileName(buffer, kFile), "/tmp/x/DSPPlugin_Equalizer.preferences");
}

TEST(Preferences, APathLongerThan255IsNeitherLoadedNorSaved) {
    TempDir dir;
    // Folder of exactly 223 characters fits (223 + 1 + 31 = 255); one more does not.
    std::string fits = dir.Path() + "/" + std::string(222 - dir.Path().size(), 'a');
    // 224 + 1 + 31 = 256 characters, which with the terminator would need 257 bytes, one more than
    // the buffer holds.
    std::string tooLong = fits + "b";
    ASSERT_EQ(fits.size(), 223u);
    for (const auto& folder : {fits, tooLong}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        // Both folders get the same file, so a gain of 0 in the refused store shows that its file
        // was not read, rather than that there was none.
        WriteFileBytes(folder + "/" + kFile, {7, 7, 7});
    }
    {
        Preferences ok, refused;
        ok.Init(fits.c_str());
        refused.Init(tooLong.c_str());
        EXPECT_EQ(ok.gains[0].load(), 7);
        EXPECT_EQ(refused.gains[0].load(), 0);
        ok.SetGain(1, 5);
        // The change makes a wrongly attempted save visible, since the file would then no longer
        // hold 7, 7, 7.
        refused.SetGain(1, 5);
        char buffer[256];
        // A path that does not fit comes back as an empty string, not a shortened one that could
        // name another file.
        EXPECT_STREQ(refused.SettingsFileName(buffer, kFile), "");
    }
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(fits + "/" + kFile, bytes));
    // The three loaded bytes with band 1 changed to 5, filled up with zeros to the full ten.
    EXPECT_EQ(bytes, (std::vector<unsigned char>{7, 5, 7, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(ReadFileBytes(tooLong + "/" + kFile, bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{7, 7, 7})); // untouched
}

TEST(Preferences, KeepsItsOwnCopyOfTheFolder) {
    TempDir dir;
    {
        Preferences prefs;
        std::string folder = dir.Path();
        prefs.Init(folder.c_str());
        // The same length lets the string overwrite its characters in place, so a store that had
        // kept only the pointer would now save to a folder named with x's.
        folder.assign(folder.size(), 'x'); // the host reuses its string
        prefs.SetGain(0, 12);
    }
    EXPECT_EQ(SavedBytes(dir)[0], 12);
}

TEST(Preferences, ASecondInitWithTheSameFolderKeepsTheGainsInMemory) {
    TempDir a, b;
    WriteFileBytes(a.File(kFile), {1, 1, 1});
    WriteFileBytes(b.File(kFile), {2, 2, 2});
    Preferences prefs;
    prefs.Init(a.Path().c_str());
    // 40 exists only in memory while the file still says 1, so the next Init shows which of the
    // two wins.
    prefs.SetGain(0, 40);
    prefs.Init(a.Path().c_str());
    EXPECT_EQ(prefs.gains[0].load(), 40);
    // The flag is still up from SetGain, and this call also clears it.
    EXPECT_TRUE(prefs.PrefsChanged()); // Init leaves the flag alone
    prefs.Init(b.Path().c_str());      // another folder: its file counts
    EXPECT_EQ(Gains(prefs), (std::vector<int>{2, 2, 2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Preferences, SaveReplacesTheFileWholeAndLeavesNothingElse) {
    TempDir dir;
    // Thirteen bytes, longer than a save, so a write over the old file without shortening it would
    // leave three stale bytes at the end.
    WriteFileBytes(dir.File(kFile), {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    {
        Preferences prefs;
        prefs.Init(dir.Path().c_str());
        prefs.SetGain(9, -3);
    }
    // -3 is stored as 256 - 3 = 253, or 0xfd.
    EXPECT_EQ(SavedBytes(dir), (std::vector<unsigned char>{9, 9, 9, 9, 9, 9, 9, 9, 9, 0xfd}));
    // The listing would also show a temporary file left behind by the save.
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{kFile});
}

TEST(Preferences, SaveKeepsTheFilesMode) {
    TempDir dir;
    // Neither mode is 0644, which a newly created file commonly gets under umask 022, so a save
    // that did not carry the mode over would show.
    for (mode_t mode : {0640, 0604}) {
        WriteFileBytes(dir.File(kFile), {1});
        ASSERT_EQ(chmod(dir.File(kFile).c_str(), mode), 0);
        {
            Preferences prefs;
            prefs.Init(dir.Path().c_str());
        }
        struct stat st;
        ASSERT_EQ(stat(dir.File(kFile).c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permissions with setuid, setgid and
        // sticky.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST(Preferences, AMissingOrReadOnlyFolderIsNeitherCreatedNorReported) {
    TempDir dir;
    std::string missing = dir.File("not-there");
    {
        Preferences prefs;
        prefs.Init(missing.c_str());
        prefs.SetGain(0, 5);
    }
    EXPECT_FALSE(FileExists(missing));

    if (geteuid() != 0) { // root writes into read-only folders anyway
        // A file the user may write is rewritten in place (SettingsSave has that case).
        WriteFileBytes(dir.File(kFile), {4, 4});
        // Both permissions are needed: the file's mode stops a rewrite in place, and the folder's
        // stops a new file from being created there or renamed over the old one.
        chmod(dir.File(kFile).c_str(), 0444);
        chmod(dir.Path().c_str(), 0555);
        {
            Preferences prefs;
            prefs.Init(dir.Path().c_str());
            prefs.SetGain(0, 5);
        }
        // Write permission comes back before the folder is cleaned up, since removing a file needs
        // it on the folder.
        chmod(dir.Path().c_str(), 0755);
        EXPECT_EQ(SavedBytes(dir), (std::vector<unsigned char>{4, 4}));
    }
}

TEST(Preferences, ChangeFlagReportsOnceAndIgnoresBadBands) {
    Preferences prefs;
    EXPECT_FALSE(prefs.PrefsChanged());
    prefs.SetGain(3, -20);
    EXPECT_EQ(prefs.gains[3].load(), -20);
    EXPECT_TRUE(prefs.PrefsChanged());
    // Asking clears the flag, so a second call without a change in between returns false.
    EXPECT_FALSE(prefs.PrefsChanged());

    prefs.SetGain(1, 10);
    prefs.SetGain(2, 11);
    // Two changes before one question give a single report; the flag does not count them.
    EXPECT_TRUE(prefs.PrefsChanged());
    EXPECT_FALSE(prefs.PrefsChanged());
    EXPECT_EQ(prefs.gains[1].load(), 10);
    EXPECT_EQ(prefs.gains[2].load(), 11);

    // Bands run from 0 to 9, so 10 is the first bad one and 255 the largest an unsigned char can
    // hold. Neither may raise the flag.
    prefs.SetGain(10, 50);
    prefs.SetGain(255, 50);
    EXPECT_FALSE(prefs.PrefsChanged());
    prefs.SetDefData();
    // Bands 1, 2 and 3 held 10, 11 and -20 until here, so the zeros come from SetDefData and not
    // from construction.
    EXPECT_EQ(Gains(prefs), std::vector<int>(kBandCount, 0));
}
