// File and folder names with control characters in eqhost's messages: shown escaped,
// so that a name cannot move the cursor, ring the bell or send the terminal an escape
// sequence, nor start a line of its own.

#include "HostFixture.h"
#include "Printable.h"
#include "Utf8.h"

#include <sndfile.h>

#include <filesystem>

namespace {

// ESC starting a colour sequence, a newline and a bell.
const std::string kHostile = "a\x1b[31mred\nline\a";
const std::string kShown = "a\\033[31mred\\nline\\a";

// No byte below 0x20 but the newlines that end lines, and no DEL.
bool OnlyLineBreaks(const std::string& text) {
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            return false;
    return true;
}

} // namespace

TEST(Printable, EscapesWhatATerminalWouldActOnAndKeepsPrintableText) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain name.wav", "plain name.wav"},
        {"Ünïcödé ♪ 音楽.flac", "Ünïcödé ♪ 音楽.flac"},
        {"\x1b[2J", "\\033[2J"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\a\b\v\f", "\\a\\b\\v\\f"},
        {std::string("nul\0x", 5), "nul\\000x"},
        {"del\x7f", "del\\177"},
        {"back\\slash", "back\\\\slash"},
        {"\xc2\x9b"
         "31m",
         "\\302\\233"
         "31m"}, // C1 CSI, one escape a byte
        {"bad\xff\xfe", "bad\\377\\376"},
        {"cut\xe2\x99", "cut\\342\\231"},   // a sequence cut short
        {"long\xc0\xaf", "long\\300\\257"}, // an overlong "/"
        {"surrogate\xed\xa0\x80", "surrogate\\355\\240\\200"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

// Well-formed UTF-8 as the tag writers judge it: the C1 controls are UTF-8, though
// Printable escapes them.
TEST(Utf8, WellFormedSequencesOnly) {
    const struct {
        std::string text;
        bool utf8;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"Ünïcödé ♪ 音楽 \xf0\x9f\x8e\xb5", true}, // to four bytes
        {"\xc2\x9b", true},                        // a C1 control
        {"\xf4\x8f\xbf\xbf", true},                // U+10FFFF
        {"\xf4\x90\x80\x80", false},               // past it
        {"Caf\xe9", false},                        // Latin-1
        {"cut\xe2\x99", false},
        {"\x80", false},
        {"long\xc0\xaf", false},
        {"surrogate\xed\xa0\x80", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUtf8(c.text), c.utf8) << Printable(c.text);
}

TEST_F(HostTest, NamesWithControlCharactersAreShownEscaped) {
    std::string folder = File(kHostile + " dir");
    std::filesystem::create_directories(folder);
    std::string input = folder + "/" + kHostile + ".wav";
    std::string shownFolder = File(kShown + " dir");
    std::string shownInput = shownFolder + "/" + kShown + ".wav";

    // Not an audio file: the error names it.
    WriteFileBytes(input, {'h', 'i', '\n'});
    RunResult bad = Host({"process", input, "-o", File("out.wav")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(OnlyLineBreaks(bad.err)) << bad.err;
    EXPECT_EQ(bad.err.rfind("eqhost: " + shownInput + ": ", 0), 0u) << bad.err;
    EXPECT_EQ(Lines(bad.err), 1) << bad.err;

    // Processed: the summary names the input and the output.
    WriteAudio(input, Audio{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, TestNoise(4410, 1)});
    std::string output = folder + "/out\x1b]0;title\a.wav";
    RunResult good = Host({"process", input, "-o", output});
    ASSERT_EQ(good.status, 0) << good.err;
    EXPECT_TRUE(OnlyLineBreaks(good.out + good.err)) << good.out << good.err;
    EXPECT_NE(good.out.find(shownInput + " -> " + shownFolder + "/out\\033]0;title\\a.wav: "),
              std::string::npos)
        << good.out;

    // A settings folder of such a name, in the gains it shows and in a refusal.
    std::string settings = File(kHostile + " settings");
    std::filesystem::create_directories(settings);
    RunResult set = RunHost({"gains", "set", "1k=5", "--settings-dir", settings});
    ASSERT_EQ(set.status, 0) << set.err;
    RunResult shown = RunHost({"gains", "--settings-dir", settings});
    EXPECT_TRUE(OnlyLineBreaks(shown.out + shown.err)) << shown.out << shown.err;
    EXPECT_NE(shown.out.find(File(kShown + " settings") + "/DSPPlugin_Equalizer.preferences"),
              std::string::npos)
        << shown.out;
    RunResult missing =
        RunHost({"process", input, "-o", File("x.wav"), "--settings-dir", settings + "x"});
    EXPECT_NE(missing.status, 0);
    EXPECT_TRUE(OnlyLineBreaks(missing.err)) << missing.err;
    EXPECT_NE(missing.err.find(File(kShown + " settingsx")), std::string::npos) << missing.err;
}
