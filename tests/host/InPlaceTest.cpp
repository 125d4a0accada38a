// process --in-place with no -o and no --output-dir: each input is equalized over
// itself, through a temporary file, its tags kept; anything that would lose a file or
// equalize one twice is refused before any work.

#include "AsUser.h"
#include "HostFixture.h"
#include "MediaTools.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Each test writes its inputs into the fixture's folder, runs eqhost on them and compares the
// files with what they should hold afterwards. The success test works out the expected samples in
// this process from the audio it kept in memory, since the run replaces the files. The others
// compare bytes read before and after. Refused arguments must end with status 2, failures met
// while working with status 1.
constexpr BandGains kGains = {40, 20, 0, -20, 0, 30, 0, -10, 0, 20};
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// A 16-bit stereo WAV of noise at path: the audio written.
Audio WriteNoise(const std::string& path, size_t frames, unsigned seed) {
    Audio audio{44100, 2, kWav16, TestNoise(frames, seed)};
    WriteAudio(path, audio);
    return audio;
}

} // namespace

TEST_F(HostTest, InPlaceAloneEqualizesEveryInputOverItself) {
    WriteGainsFile(Settings(), kGains);
    Audio a = WriteNoise(File("a.wav"), 20000, 3);
    Audio b = WriteNoise(File("b.wav"), 15000, 4);
    std::string flac = File("tagged.flac");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -f lavfi -i sine=500:d=0.5 -ac 2 "
                           "-metadata title='Kept Title' '" +
                           flac + "'")
                              .c_str()),
              0);
    // Taken once all three inputs exist, so the run must leave exactly these names.
    std::vector<std::string> before = Listing();

    RunResult run = Host({"process", "--in-place", File("a.wav"), File("b.wav"), flac});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("3 files: 3 processed"), std::string::npos) << run.out;
    EXPECT_EQ(Listing(), before) << "a temporary file was left, or an output went elsewhere";
    for (const auto& [name, audio] : {std::pair{"a.wav", &a}, std::pair{"b.wav", &b}}) {
        Audio out;
        ASSERT_TRUE(ReadAudio(File(name), out)) << name;
        // Input at 44100 Hz in stereo is what EqualizeInProcess sets the image up for, so the
        // samples must match exactly; a file equalized twice would differ here.
        EXPECT_EQ(out.samples, EqualizeInProcess(audio->samples, kGains)) << name;
    }
    EXPECT_EQ(media::Probe(flac, "format_tags=title"), "Kept Title\n");
    EXPECT_EQ(media::Probe(flac, "stream=codec_name"), "flac\n");
}

struct InPlaceRefusal {
    const char* name;
    // FIFO likewise becomes the path of a named pipe; other words are passed on unchanged.
    std::vector<std::string> args; // IN: the input's path
    const char* message;
};

class InPlaceRefusals : public HostTest, public ::testing::WithParamInterface<InPlaceRefusal> {};

TEST_P(InPlaceRefusals, LeaveTheInputAsItWas) {
    WriteGainsFile(Settings(), kGains);
    WriteNoise(File("a.wav"), 5000, 5);
    // Nothing opens the other end, so a plain open for reading would block: the refusal has to
    // come before that.
    ASSERT_EQ(mkfifo(File("fifo").c_str(), 0600), 0);
    const std::vector<unsigned char> original = FileBytesOrNone(File("a.wav"));
    // Two empty reads would compare equal at the end and prove nothing.
    ASSERT_FALSE(original.empty());
    std::vector<std::string> args = {"process"};
    for (const std::string& arg : GetParam().args)
        args.push_back(arg == "IN" ? File("a.wav") : arg == "FIFO" ? File("fifo") : arg);
    RunResult run = Host(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(FileBytesOrNone(File("a.wav")), original);
}

// In the fifo case the good file comes first: finding it unchanged shows that the later argument
// is checked before the earlier one is equalized.
INSTANTIATE_TEST_SUITE_P(
    Cases, InPlaceRefusals,
    ::testing::Values(
        InPlaceRefusal{"format",
                       {"--in-place", "IN", "--format", "flac"},
                       "--in-place alone keeps each input's container: for --format flac name "
                       "the outputs with -o or --output-dir"},
        InPlaceRefusal{"twice", {"--in-place", "IN", "IN"}, "a.wav: given twice"},
        InPlaceRefusal{"fifo", {"--in-place", "IN", "FIFO"}, "fifo: is not a regular file"},
        InPlaceRefusal{"stdin", {"--in-place", "-"}, "standard input (-) has no name"},
        InPlaceRefusal{"nowhere", {"IN"}, "-o OUT, --output-dir DIR, or --in-place"}),
    [](const auto& param) { return std::string(param.param.name); });

// A failure while the input is read leaves it whole: a file cut off in its data, with
// --strict, and a file the user may not write (root could write it).
TEST_F(HostTest, InPlaceFailuresLoseNothing) {
    WriteGainsFile(Settings(), kGains);
    Audio a = WriteNoise(File("cut.wav"), 30000, 6);
    // 30000 stereo frames of 16 bits take 120000 bytes, so the cut leaves about half of the data
    // the header announces.
    ASSERT_EQ(truncate(File("cut.wav").c_str(), 60000), 0);
    const std::vector<unsigned char> cut = FileBytesOrNone(File("cut.wav"));
    ASSERT_FALSE(cut.empty());
    RunResult strict = Host({"process", "--in-place", "--strict", File("cut.wav")});
    EXPECT_EQ(strict.status, 1) << strict.err;
    EXPECT_EQ(FileBytesOrNone(File("cut.wav")), cut);

    WriteAudio(File("locked.wav"), a);
    ASSERT_EQ(chmod(File("locked.wav").c_str(), 0444), 0);
    const std::vector<unsigned char> locked = FileBytesOrNone(File("locked.wav"));
    ASSERT_FALSE(locked.empty());
    // The user who runs eqhost then owns the folder and could rename a temporary file over a
    // read-only one, so the file's own mode 0444 has to be what stops the run.
    GiveToOtherUser(dir.Path());
    RunOptions options;
    options.asOtherUser = true;
    RunResult run = RunHost(
        {"process", "--in-place", File("locked.wav"), "--settings-dir", Settings()}, options);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("locked.wav"), std::string::npos) << run.err;
    EXPECT_EQ(FileBytesOrNone(File("locked.wav")), locked);
    // Both failed runs worked in this folder, so one look covers the leftovers of each.
    std::vector<std::string> names = Listing();
    EXPECT_EQ(
        std::count_if(names.begin(), names.end(),
                      [](const std::string& n) { return n.find("eqhost-") != std::string::npos; }),
        0);
}
