// eqhost gains: the settings file it writes, the values it refuses, where the
// settings folder is, and that process picks the gains up.

#include "HostFixture.h"

#include <sndfile.h>

#include <chrono>

#include <sys/stat.h>

namespace {

// The bytes are compared exactly by the callers, as the file is just one byte for each band, from
// 31 up to 16k.
std::vector<unsigned char> FileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

// The file holds each gain as one signed byte, so a negative gain is expected as its value modulo
// 256: -10 becomes 246.
std::vector<unsigned char> Bytes(const BandGains& gains) {
    return {gains.begin(), gains.end()};
}

} // namespace

// Follows the gains from the command line to the file, to the table that gains shows and into the
// audio that process writes.
TEST_F(HostTest, GainsSetThenProcessUsesTheNewGains) {
    std::string file = Settings() + "/DSPPlugin_Equalizer.preferences";
    // The bands are given out of order, one with a capital K and one with a plus sign. They must
    // land at indices 5, 0 and 9, and the seven bands not named must be 0, since no file exists
    // yet.
    RunResult set = Host({"gains", "set", "1k=40", "31=-10", "16K=+7"});
    ASSERT_EQ(set.status, 0) << set.err;
    const BandGains gains = {-10, 0, 0, 0, 0, 40, 0, 0, 0, 7};
    EXPECT_EQ(FileBytes(file), Bytes(gains));
    EXPECT_EQ(ListFolder(Settings()).size(), 1u); // no temporary file left

    RunResult shown = Host({"gains"});
    ASSERT_EQ(shown.status, 0);
    // Both rows are matched as one string, so they must follow each other directly, with each
    // column five characters wide.
    EXPECT_NE(shown.out.find("   31   62  125  250  500   1k   2k   4k   8k  16k\n"
                             "  -10    0    0    0    0   40    0    0    0    7\n"),
              std::string::npos)
        << shown.out;

    // 16-bit PCM keeps the samples as they are, so the output can be compared sample for sample
    // with the in-process result.
    Audio in{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(6000, 4)};
    WriteAudio(File("in.wav"), in);
    RunResult run = Host({"process", File("in.wav"), "-o", File("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    Audio out;
    ASSERT_TRUE(ReadAudio(File("out.wav"), out));
    EXPECT_TRUE(out.samples == EqualizeInProcess(in.samples, gains));
    // Noise equalized with these gains must differ from noise equalized with flat ones; otherwise
    // the check above would also pass if process ignored the file.
    EXPECT_TRUE(out.samples != EqualizeInProcess(in.samples, BandGains{}));
    EXPECT_EQ(FileBytes(file), Bytes(gains));
}

// The run starts with all gains at 1 and is still going when 1k is set to -30. The file is looked
// at only after the run has ended, when a late save would have done its harm.
TEST_F(HostTest, AGainsSetDuringALongRunIsKept) {
    std::string file = Settings() + "/DSPPlugin_Equalizer.preferences";
    WriteGainsFile(Settings(), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // Thirty seconds of audio, 1,323,000 frames, give the second eqhost time to change the gains
    // before the first one is done.
    WriteAudio(File("long.wav"),
               Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(44100 * 30, 2)});
    pid_t pid = StartHost(
        {"process", File("long.wav"), "-o", File("out.wav"), "--settings-dir", Settings()});
    // The temporary file beside the output shows that the run has begun. The result is only acted
    // on after WaitHost, so that the child is reaped even when the test is skipped.
    bool running = WaitForTemporaryFile(File("out.wav"));
    RunResult set = Host({"gains", "set", "1k=-30"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(WaitHost(pid), 0);
    if (!running)
        GTEST_SKIP() << "the run ended before the gains were set";
    // The image saves its gains when it is unloaded, but not over the user's file.
    EXPECT_EQ(FileBytes(file), Bytes(BandGains{1, 1, 1, 1, 1, -30, 1, 1, 1, 1}));
}

// Arguments that make no sense end with status 2 and leave the file alone, unlike trouble with the
// file itself, which ends with status 1.
TEST_F(HostTest, GainsOutsideTheRangeOrOfUnknownBandsAreRefused) {
    const BandGains gains = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    WriteGainsFile(Settings(), gains);
    // One past each limit, a value that is no number, a band that does not exist, a missing equals
    // sign, an empty value and a number too large for 32 bits.
    for (const char* bad :
         {"1k=100", "31=-100", "2k=abc", "3k=5", "1k", "1k=", "500=99999999999"}) {
        // The valid 62=50 comes first, to show that one bad argument refuses the whole command:
        // were the changes saved one by one, the file would hold 50 instead of 2 at index 1.
        RunResult run = Host({"gains", "set", "62=50", bad});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_NE(run.err.find(bad), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
    }
    RunResult range = Host({"gains", "set", "1k=100"});
    EXPECT_NE(range.err.find("-99 and 99"), std::string::npos) << range.err;
    EXPECT_EQ(FileBytes(Settings() + "/DSPPlugin_Equalizer.preferences"), Bytes(gains));

    // The limits themselves are allowed, and the eight bands not named keep their stored values.
    ASSERT_EQ(Host({"gains", "set", "1k=99", "31=-99"}).status, 0);
    EXPECT_EQ(FileBytes(Settings() + "/DSPPlugin_Equalizer.preferences"),
              Bytes(BandGains{-99, 2, 3, 4, 5, 99, 7, 8, 9, 10}));
}

// A quarter of an octave is a ratio of about 1.19, so 1k takes names up to about 1189 Hz. 1200 is
// just beyond that and still far from 2k, so it is refused with both neighbours named. Beyond
// either end of the range there is one neighbour to name.
TEST_F(HostTest, GainsSetTakesAFrequencyWithinAQuarterOctaveOfABandCentre) {
    // The band each name sets, or -1 where it is refused with the message given.
    const struct {
        const char* name;
        int band;
        const char* message;
    } cases[] = {
        {"1000", 5, ""},
        {"1kHz", 5, ""},
        {"31.25", 0, ""},
        {"63", 1, ""},
        {"16000Hz", 9, ""},
        {"4.7k", 7, ""},                                       // 0.23 octaves above 4k
        {"1200", -1, "between 1k (1000 Hz) and 2k (2000 Hz)"}, // 0.26 octaves from 1k
        {"3000", -1, "between 2k (2000 Hz) and 4k (4000 Hz)"},
        {"20000", -1, "the nearest band is 16k"},
        {"10", -1, "the nearest band is 31"},
        {"0", -1, "no such band"},
        {"1e3", -1, "no such band"},
        {"Hz", -1, "no such band"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from ten zeros, so an accepted name must change its own band and
        // nothing else, and a refused one must leave all ten at 0.
        WriteGainsFile(Settings(), BandGains{});
        RunResult run = Host({"gains", "set", std::string(c.name) + "=7"});
        BandGains expected{};
        if (c.band >= 0) {
            EXPECT_EQ(run.status, 0) << run.err;
            expected[static_cast<size_t>(c.band)] = 7;
        } else {
            EXPECT_EQ(run.status, 2);
            EXPECT_NE(run.err.find(std::string(c.name) + "=7: "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
        EXPECT_EQ(FileBytes(Settings() + "/DSPPlugin_Equalizer.preferences"), Bytes(expected));
    }
}

// A preset replaces all ten gains, and an unknown preset leaves the ones before it in place.
TEST_F(HostTest, ResetAndPresetsRewriteTheFile) {
    std::string file = Settings() + "/DSPPlugin_Equalizer.preferences";
    RunResult list = Host({"gains", "presets"});
    ASSERT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("bass"), std::string::npos) << list.out;

    ASSERT_EQ(Host({"gains", "preset", "bass"}).status, 0);
    EXPECT_EQ(FileBytes(file), Bytes(BandGains{60, 50, 35, 15, 0, 0, 0, 0, 0, 0}));
    RunResult unknown = Host({"gains", "preset", "nope"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("nope"), std::string::npos) << unknown.err;
    EXPECT_EQ(FileBytes(file), Bytes(BandGains{60, 50, 35, 15, 0, 0, 0, 0, 0, 0}));

    // The file still holds the bass preset here, so the zeros can only come from the reset, which
    // writes ten of them and does not remove the file.
    ASSERT_EQ(Host({"gains", "reset"}).status, 0);
    EXPECT_EQ(FileBytes(file), Bytes(BandGains{}));
}

// Uses RunHost, as Host would add --settings-dir and the default folder would never be looked for.
TEST_F(HostTest, TheDefaultSettingsFolderIsCreatedUnderXdgConfigHomeElseHome) {
    RunResult xdg = RunHost({"gains", "set", "2k=-5"},
                            {{"XDG_CONFIG_HOME", File("xdg")}, {"HOME", File("home")}});
    ASSERT_EQ(xdg.status, 0) << xdg.err;
    EXPECT_EQ(FileBytes(File("xdg/eqhost/DSPPlugin_Equalizer.preferences")),
              Bytes(BandGains{0, 0, 0, 0, 0, 0, -5, 0, 0, 0}));

    // An empty XDG_CONFIG_HOME counts as not set, so .config under HOME is used, and made with the
    // folders above it.
    RunResult home =
        RunHost({"gains", "set", "4k=3"}, {{"XDG_CONFIG_HOME", ""}, {"HOME", File("home")}});
    ASSERT_EQ(home.status, 0) << home.err;
    EXPECT_EQ(FileBytes(File("home/.config/eqhost/DSPPlugin_Equalizer.preferences")),
              Bytes(BandGains{0, 0, 0, 0, 0, 0, 0, 3, 0, 0}));
}

namespace {

// What a path is, and its bytes when it is a regular file, to see that nothing
// replaced or rewrote it.
std::string Describe(const std::string& path) {
    // lstat describes a link itself and not what it points to.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "missing";
    // Answered before anything opens the path: opening a FIFO to read would wait for a writer.
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "folder";
    std::vector<unsigned char> bytes;
    // Read with root's rights or as the owner; the mode may deny reading.
    chmod(path.c_str(), st.st_mode | S_IRUSR);
    ReadFileBytes(path, bytes);
    // The mode goes back at once, so that the next eqhost run meets the same unreadable file.
    chmod(path.c_str(), st.st_mode);
    // The mode is printed in decimal, so 0200 shows as 128; it only serves to compare two
    // descriptions.
    return "file of mode " + std::to_string(st.st_mode & 0777) + ": " +
           std::string(bytes.begin(), bytes.end());
}

} // namespace

// One way to make the settings file unreadable. make puts it at the path it is given, and expected
// is the text that the error message must contain.
struct UnreadableSettingsCase {
    const char* name;
    const char* expected;
    void (*make)(const std::string& file);
};

// Found by GoogleTest when it prints the parameter, which would otherwise show as raw bytes.
void PrintTo(const UnreadableSettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class UnreadableSettings : public HostTest,
                           public ::testing::WithParamInterface<UnreadableSettingsCase> {};

// The gains in a file that cannot be read are unknown, not 0: showing them, setting
// one band (which would write 0 over the nine others) and equalizing with them fail,
// name the file and write nothing. None of them waits on a FIFO.
TEST_P(UnreadableSettings, IsAnErrorAndNothingIsWritten) {
    const UnreadableSettingsCase& c = GetParam();
    std::string file = Settings() + "/DSPPlugin_Equalizer.preferences";
    WriteAudio(File("in.wav"),
               Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(500, 1)});
    c.make(file);
    // The user may write the file and the folder, only not read the file.
    GiveToOtherUser(dir.Path());
    // Taken after the hand-over to the other user, so that any later difference comes from eqhost.
    std::string state = Describe(file);
    std::vector<std::string> listing = Listing(), settings = ListFolder(Settings());

    const std::vector<std::vector<std::string>> commands = {
        {"gains"}, {"gains", "set", "1k=7"}, {"process", File("in.wav"), "-o", File("out.wav")}};
    for (std::vector<std::string> args : commands) {
        args.insert(args.end(), {"--settings-dir", Settings()});
        RunOptions options;
        // Root may read a file whatever its mode says, so under root the run needs another user
        // for the 0200 case to fail.
        options.asOtherUser = true;
        // A run stuck on the FIFO gets SIGINT after five seconds and fails the test, where it
        // would otherwise hang it.
        options.interruptAfter = std::chrono::seconds(5);
        RunResult run = RunHost(args, options);
        EXPECT_EQ(run.status, 1) << args[0] << " " << args[1];
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(file + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_EQ(Describe(file), state);
        // Catches an out.wav or a temporary file left in the scratch folder by a failed process
        // run.
        EXPECT_EQ(Listing(), listing);
        EXPECT_EQ(ListFolder(Settings()), settings);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableSettings,
    ::testing::Values(UnreadableSettingsCase{"no_read_right", "Permission denied",
                                             [](const std::string& f) {
                                                 // Written first and only then made write-only.
                                                 WriteFileBytes(f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
                                                 chmod(f.c_str(), 0200);
                                             }},
                      UnreadableSettingsCase{"fifo", "not a regular file",
                                             [](const std::string& f) { mkfifo(f.c_str(), 0644); }},
                      UnreadableSettingsCase{
                          "folder", "not a regular file",
                          [](const std::string& f) { std::filesystem::create_directory(f); }}),
    [](const auto& param) { return std::string(param.param.name); });
