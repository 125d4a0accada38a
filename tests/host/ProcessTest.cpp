// eqhost process end to end: the output is what the image writes in-process for the
// same frames, refusals and bad inputs leave nothing behind, and parallel runs,
// in-place runs and interrupts keep every file whole.

#include "HostFixture.h"

#include <sndfile.h>

#include <cmath>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same gains go into the settings file and into EqualizeInProcess; the two sides can only be
// compared while both use this one array.
const BandGains kGains = {-10, 20, 0, 5, -40, 40, 0, 0, 99, -99};
constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;

// The preamp as the tests expect it, rounded and saturated to 16 bits. At 9 dB the gain is
// 10^0.45, about 2.818, so 10000 becomes 28184 and 20000 is held at 32767. The clamp comes before
// the cast because converting an out-of-range double to int16_t is undefined.
std::vector<int16_t> WithPreamp(std::vector<int16_t> samples, double db) {
    double gain = std::pow(10.0, db / 20);
    for (int16_t& s : samples)
        s = static_cast<int16_t>(std::clamp(std::nearbyint(s * gain), -32768.0, 32767.0));
    return samples;
}

} // namespace

// One run of the bit-exact test. The output container is listed apart from the input format
// because it follows the output's name.
struct BitExactCase {
    const char* name;
    int inputFormat;
    const char* inputName;
    const char* outputName;
    int outputContainer;
    double preampDb;
    double level;
};

// GoogleTest finds this overload through the type's namespace, so it has to stay beside the
// struct; without it a failure would print the parameter as raw bytes.
void PrintTo(const BitExactCase& c, std::ostream* os) {
    *os << c.name;
}

class BitExact : public HostTest, public ::testing::WithParamInterface<BitExactCase> {};

TEST_P(BitExact, OutputMatchesTheImageFedTheSameFrames) {
    const BitExactCase& c = GetParam();
    WriteGainsFile(Settings(), kGains);
    Audio in{44100, 2, c.inputFormat, TestNoise(11025, 7, c.level)};
    WriteAudio(File(c.inputName), in);

    std::vector<std::string> args = {"process", File(c.inputName), "-o", File(c.outputName)};
    // At 0 dB the option is left out altogether, so those cases cover a run without --preamp, and
    // WithPreamp leaves their samples unchanged.
    if (c.preampDb != 0) {
        args.push_back("--preamp");
        args.push_back(std::to_string(c.preampDb));
    }
    RunResult run = Host(args);
    ASSERT_EQ(run.status, 0) << run.err;

    Audio out;
    ASSERT_TRUE(ReadAudio(File(c.outputName), out));
    EXPECT_EQ(out.format & SF_FORMAT_TYPEMASK, c.outputContainer);
    EXPECT_EQ(out.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(out.rate, 44100);
    // Starts from the samples in memory, with the preamp ahead of the equalizer; swapping the two
    // would saturate different samples and change the result.
    std::vector<int16_t> expected = EqualizeInProcess(WithPreamp(in.samples, c.preampDb), kGains);
    EXPECT_TRUE(out.samples == expected);

    // The summary counts the output samples at full scale and, apart, the samples the
    // preamp saturated.
    size_t clipped = static_cast<size_t>(std::count_if(
        expected.begin(), expected.end(), [](int16_t s) { return s >= 32767 || s <= -32767; }));
    double gain = std::pow(10.0, c.preampDb / 20);
    // Counts on the rounded value before the clamp, since 32767 afterwards could also be a sample
    // that just fits. At 9 dB, 11626 scales to 32766.5 and rounds to 32767, which is not counted;
    // 11627 scales to 32769.3 and is.
    size_t saturated =
        static_cast<size_t>(std::count_if(in.samples.begin(), in.samples.end(), [gain](int16_t s) {
            double scaled = std::nearbyint(s * gain);
            return scaled > 32767 || scaled < -32768;
        }));
    auto samples = [](size_t n) { return std::to_string(n) + (n == 1 ? " sample" : " samples"); };
    // A sample can count twice, once when the preamp saturates it and again when the equalizer's
    // output is at full scale.
    size_t total = clipped + saturated;
    std::string count = ", " + samples(total) + " clipped";
    std::string stages;
    // The stages are named only if the preamp saturated something. With 12 saturated and 3 clipped
    // samples the line has ", 15 samples clipped (", then the share "% of 22050)" and ": 12 on the
    // way in, 3 by the equalizer"; with only the 3 it ends after the bracket.
    if (saturated)
        stages = ": " + std::to_string(saturated) + " on the way in" +
                 (clipped ? ", " + std::to_string(clipped) + " by the equalizer" : "");
    if (total) {
        // The share of all output samples between the count and the stages.
        EXPECT_NE(run.out.find(count + " ("), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("% of " + std::to_string(in.samples.size()) + ")" + stages + "\n"),
                  std::string::npos)
            << run.out;
    } else {
        EXPECT_NE(run.out.find(count + "\n"), std::string::npos) << run.out;
    }
    // Makes sure this case really reaches saturation; otherwise quieter noise would let it pass
    // without testing the count. The std::string compares the text, not the pointers.
    if (c.name == std::string("preamp_saturates")) {
        EXPECT_GT(saturated, 0u);
    }
    // The summary, the gains it used and, where the output clipped, what to do about it.
    EXPECT_EQ(Lines(run.out), total ? 3 : 2) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BitExact,
    ::testing::Values(
        BitExactCase{"wav", kWav, "in.wav", "out.wav", SF_FORMAT_WAV, 0, 0.5},
        BitExactCase{"flac", kFlac, "in.flac", "out.flac", SF_FORMAT_FLAC, 0, 0.5},
        BitExactCase{"flac_to_wav_by_name", kFlac, "in.flac", "out.wav", SF_FORMAT_WAV, 0, 0.5},
        BitExactCase{"preamp_saturates", kWav, "in.wav", "out.wav", SF_FORMAT_WAV, 9, 0.9},
        BitExactCase{"preamp_down", kFlac, "in.flac", "out.flac", SF_FORMAT_FLAC, -6.5, 0.9}),
    [](const auto& param) { return std::string(param.param.name); });

// An output that has to be refused, with the input's rate and channels, the text expected in the
// error and the exit status: 2 for the unknown extension, 1 for the channel count.
struct RefusalCase {
    const char* name;
    int rate;
    int channels;
    const char* output;
    const char* expected;
    int status;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class Refusal : public HostTest, public ::testing::WithParamInterface<RefusalCase> {};

// Outputs eqhost cannot write are refused, naming the output and why, before any work.
TEST_P(Refusal, NamesTheReasonAndLeavesTheOutputAlone) {
    const RefusalCase& c = GetParam();
    Audio in{c.rate, c.channels, kWav,
             std::vector<int16_t>(static_cast<size_t>(2000 * c.channels), 100)};
    WriteAudio(File("in.wav"), in);
    // Known contents in the output's place show whether the refused run touched it. The listing is
    // taken after this write, so that any file left over from the run makes the two listings
    // differ.
    WriteFileBytes(File(c.output), {'k', 'e', 'e', 'p'});
    std::vector<std::string> before = Listing();

    // An existing output is replaced only with -y.
    RunResult run = Host({"process", File("in.wav"), "-o", File(c.output), "-y"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(File(c.output) + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
    std::vector<unsigned char> kept;
    ASSERT_TRUE(ReadFileBytes(File(c.output), kept));
    EXPECT_EQ(kept, (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(Listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, Refusal,
                         ::testing::Values(RefusalCase{"unknown_extension", 44100, 2, "out.xyz",
                                                       "eqhost cannot write .xyz files", 2},
                                           RefusalCase{"mp3_of_six_channels", 44100, 6, "out.mp3",
                                                       "holds 1 or 2 channels", 1}),
                         [](const auto& param) { return std::string(param.param.name); });

// make puts the bad input at the path it is given; it is a plain function pointer, so the lambdas
// in the list below cannot capture anything.
struct BadInputCase {
    const char* name;
    const char* expected;
    void (*make)(const std::string& path);
    // Root would read what a person cannot: eqhost then runs as another user.
    bool asOtherUser = false;
    // With --strict, which refuses what it would otherwise process as far as it goes.
    bool strict = false;
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.name;
}

class BadInput : public HostTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, IsReportedAndNothingIsWritten) {
    const BadInputCase& c = GetParam();
    c.make(File("in"));
    // Comes after make, so that the input already exists when the folder is handed over, and
    // before the listing that the run must leave unchanged.
    if (c.asOtherUser)
        GiveToOtherUser(dir.Path());
    std::vector<std::string> before = Listing();

    RunOptions options;
    options.asOtherUser = c.asOtherUser;
    std::vector<std::string> args = {"process",       File("in"),       "-o",
                                     File("out.wav"), "--settings-dir", Settings()};
    if (c.strict)
        args.push_back("--strict");
    RunResult run = RunHost(args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(File("in") + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
    EXPECT_EQ(Listing(), before);
}

namespace {

// Writes 8000 good frames, then keeps only the given fraction of the file's bytes, so that the
// header still promises all 8000. For the 16-bit stereo WAV, 44 header bytes and 32000 of samples
// make 32044; 0.6 of that is 19226, which leaves 19182 bytes of samples, or 4795 whole frames at 4
// bytes each.
void TruncatedCopy(const std::string& path, int format, double keep) {
    WriteAudio(path, Audio{44100, 2, format, TestNoise(8000, 3)});
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * keep));
    WriteFileBytes(path, bytes);
}

} // namespace

// The missing case creates nothing on purpose. "ermission denied" lacks its first letter so that
// either capitalisation matches. The FLAC case gives no count of frames read, as compressed frames
// do not map to bytes evenly the way WAV's do.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInput,
    ::testing::Values(
        BadInputCase{"missing", "No such file", [](const std::string&) {}},
        BadInputCase{"folder", "is a folder",
                     [](const std::string& p) { std::filesystem::create_directory(p); }},
        BadInputCase{"unreadable", "ermission denied",
                     [](const std::string& p) {
                         WriteAudio(p, Audio{44100, 2, kWav, TestNoise(100, 1)});
                         std::filesystem::permissions(p, std::filesystem::perms::none);
                     },
                     true},
        BadInputCase{"truncated_wav", "truncated: read 4795 of 8000 frames",
                     [](const std::string& p) { TruncatedCopy(p, kWav, 0.6); }, false, true},
        BadInputCase{"truncated_flac", "of 8000 frames",
                     [](const std::string& p) { TruncatedCopy(p, kFlac, 0.6); }, false, true},
        BadInputCase{"not_audio", "not an audio file",
                     [](const std::string& p) {
                         WriteFileBytes(p, std::vector<unsigned char>(5000, 'x'));
                     }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HostTest, ProcessesAFileInPlace) {
    WriteGainsFile(Settings(), kGains);
    Audio in{44100, 2, kWav, TestNoise(9000, 11)};
    WriteAudio(File("song.wav"), in);
    std::vector<std::string> before = Listing();

    RunResult run =
        Host({"process", File("song.wav"), "-o", File("song.wav"), "--in-place", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    Audio out;
    ASSERT_TRUE(ReadAudio(File("song.wav"), out));
    // The expected samples come from the copy in memory, because the run has replaced the input on
    // disk. The unchanged listing then shows that no second file stayed beside it.
    EXPECT_TRUE(out.samples == EqualizeInProcess(in.samples, kGains));
    EXPECT_EQ(Listing(), before);
}

TEST_F(HostTest, ParallelRunWritesWhatASerialRunWrites) {
    WriteGainsFile(Settings(), kGains);
    std::vector<std::string> inputs;
    for (unsigned i = 0; i < 6; i++) {
        inputs.push_back(File("in" + std::to_string(i) + ".wav"));
        // Each input has its own length, 5000 to 10000 frames, and its own seed, so that outputs
        // swapped between jobs could not compare equal.
        WriteAudio(inputs.back(), Audio{44100, 2, kWav, TestNoise(5000 + 1000 * i, i)});
    }
    // Runs the same inputs with a given number of jobs into a folder of its own; only those two
    // things differ between the serial and the parallel run.
    auto run = [&](const std::string& jobs, const std::string& folder) {
        std::vector<std::string> args = {"process"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        args.insert(args.end(), {"--output-dir", File(folder), "-j", jobs});
        return Host(args);
    };
    RunResult serial = run("1", "serial");
    RunResult parallel = run("4", "parallel");
    ASSERT_EQ(serial.status, 0) << serial.err;
    ASSERT_EQ(parallel.status, 0) << parallel.err;
    // Each file's summary has one "->" between input and output, so six ">" mean that no summary
    // was lost when the jobs ran together.
    EXPECT_EQ(std::count(parallel.out.begin(), parallel.out.end(), '>'), 6) << parallel.out;
    EXPECT_NE(parallel.out.find("\n6 files: 6 processed, 0 skipped, 0 refused, 0 failed\n"),
              std::string::npos)
        << parallel.out;

    for (unsigned i = 0; i < 6; i++) {
        std::string name = "/in" + std::to_string(i) + ".wav";
        std::vector<unsigned char> a, b;
        ASSERT_TRUE(ReadFileBytes(File("serial") + name, a));
        ASSERT_TRUE(ReadFileBytes(File("parallel") + name, b));
        EXPECT_EQ(a, b) << name;
    }
    // Matching files only prove that both runs agree; comparing one of them with the in-process
    // result also catches an error that both share.
    Audio in, out;
    ASSERT_TRUE(ReadAudio(inputs[5], in));
    ASSERT_TRUE(ReadAudio(File("parallel/in5.wav"), out));
    EXPECT_TRUE(out.samples == EqualizeInProcess(in.samples, kGains));
}

TEST_F(HostTest, OneBadFileAmongSeveralFailsOnlyThatFile) {
    WriteAudio(File("good.wav"), Audio{44100, 2, kWav, TestNoise(3000, 5)});
    WriteFileBytes(File("bad.wav"), std::vector<unsigned char>(3000, 'x'));
    RunResult run = Host(
        {"process", File("good.wav"), File("bad.wav"), "--output-dir", File("out"), "-j", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("bad.wav"), std::string::npos) << run.err;
    // The exact listing shows both that the good file was written despite the failure and that the
    // bad one left neither an output nor a partial file.
    EXPECT_EQ(ListFolder(File("out")), std::vector<std::string>{"good.wav"});
}

TEST_F(HostTest, AnInterruptLeavesNoHalfWrittenFile) {
    // Long enough that the run is still going when the signal comes.
    WriteAudio(File("long.wav"), Audio{44100, 2, kWav, TestNoise(44100 * 30, 9)});
    pid_t pid = StartHost(
        {"process", File("long.wav"), "-o", File("out.wav"), "--settings-dir", Settings()});
    // The temporary file is the sign that writing has begun; a signal sent earlier could end the
    // run before there was anything to clean up.
    bool sawTemporary = WaitForTemporaryFile(File("out.wav"));
    if (sawTemporary)
        kill(pid, SIGTERM);
    int status = WaitHost(pid);
    // Checked before the skip below, so a leftover temporary file fails the test even if the run
    // finished first. A finished "out.wav" passes, since the text looked for starts with a dot.
    for (const std::string& name : ListFolder(dir.Path()))
        EXPECT_EQ(name.find(".out.wav"), std::string::npos) << name;
    if (!sawTemporary || status == 0)
        GTEST_SKIP() << "the run ended before it could be interrupted";
    // 128 + 15 is 143, the status a shell gives for a process ended by SIGTERM.
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_FALSE(FileExists(File("out.wav")));
}

TEST_F(HostTest, AnOutputKeepsTheOldFilesRightsButNoSetIdBit) {
    Audio in{44100, 2, kWav, TestNoise(2000, 6)};
    WriteAudio(File("in.wav"), in);
    // Set-user-ID, set-group-ID, both together, the sticky bit, and a mode with none of them.
    for (mode_t mode : {04755, 02755, 06750, 01644, 0640}) {
        // The old output belongs to someone else, as when root equalizes a user's file.
        WriteFileBytes(File("out.wav"), {'o', 'l', 'd'});
        ASSERT_EQ(chmod(File("out.wav").c_str(), mode), 0);
        GiveToOtherUser(File("out.wav"));
        ASSERT_EQ(chmod(File("out.wav").c_str(), mode), 0); // chown clears set-ID bits

        RunResult run = Host({"process", File("in.wav"), "-o", File("out.wav"), "-y", "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        struct stat st;
        ASSERT_EQ(stat(File("out.wav").c_str(), &st), 0);
        // The 07777 mask keeps the special bits in view, so one that survived fails the
        // comparison: 06750 has to come out as 0750 and 01644 as 0644. The file now belongs to
        // whoever ran eqhost, and a set-ID bit carried over would act for that new owner instead
        // of the old one.
        EXPECT_EQ(st.st_mode & 07777, mode & 0777) << std::oct << mode;
        EXPECT_EQ(st.st_uid, geteuid());
    }
}
