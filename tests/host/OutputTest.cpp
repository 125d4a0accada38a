// Where process writes: FIFOs, devices and standard output are written as streams
// and stay what they are, links are followed and kept, nothing that exists is
// replaced without being asked, and each run's exit status says what it did.

#include "HostFixture.h"
#include "Pipes.h"

#include <sndfile.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ten gains appear again as text in ASecondInPlaceRunSaysTheGainsApplyAgain, in this order, so
// a change here has to be made in that message too.
const BandGains kGains = {-10, 20, 0, 5, -40, 40, 0, 0, 99, -99};
constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

std::vector<unsigned char> Bytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

// Three bytes that are no audio file: a target still holding them was left alone, and one that was
// written cannot be mistaken for it.
const std::vector<unsigned char> kOld = {'o', 'l', 'd'};

} // namespace

// Gives the tests a gains file, in.wav and the samples eqhost should make of it. Those samples
// come from EqualizeInProcess on the same noise and gains, so a run is judged against the
// equalizer called directly, not against a stored file.
class OutputTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        WriteGainsFile(Settings(), kGains);
        input = {44100, 2, kWav, TestNoise(4000, 8)};
        WriteAudio(File("in.wav"), input);
        expected = EqualizeInProcess(input.samples, kGains);
    }

    // eqhost process in.wav, then args and --settings-dir.
    RunResult Process(std::vector<std::string> args, const RunOptions& options = {}) {
        args.insert(args.begin(), {"process", File("in.wav")});
        args.insert(args.end(), {"--settings-dir", Settings()});
        return RunHost(args, options);
    }

    // The samples of an audio file's bytes.
    std::vector<int16_t> Decoded(const std::vector<unsigned char>& bytes) {
        // ReadAudio takes a path, so the bytes go through a scratch file. Its name has no
        // extension because the bytes may be WAV, FLAC or AIFF. It is removed again before the
        // samples are returned.
        WriteFileBytes(File("decoded"), bytes);
        Audio audio;
        EXPECT_TRUE(ReadAudio(File("decoded"), audio)) << bytes.size() << " bytes";
        std::remove(File("decoded").c_str());
        return audio.samples;
    }

    // False both for a file that cannot be read as audio and for one with other samples. Only
    // samples are compared, not the rate or the format.
    bool HoldsOutput(const std::string& path) {
        Audio audio;
        return ReadAudio(path, audio) && audio.samples == expected;
    }

    // No temporary file of eqhost left in the scratch folder.
    void ExpectNoLeftovers() {
        // The mark is looked for anywhere in a name, since a temporary name may have other text
        // before it.
        for (const std::string& name : Listing())
            EXPECT_EQ(name.find(".eqhost-"), std::string::npos) << name;
    }

    Audio input;
    // The samples of input with kGains applied once; a test that equalizes twice starts from
    // these.
    std::vector<int16_t> expected;
};

// One existing target, the flags given and what must come of it. status and replaced are separate
// because a file can be left alone in two ways: with -n the run succeeds (0), without a flag it is
// refused (1).
struct ClobberCase {
    const char* name;
    // Other is an out.wav made beforehand. Input names in.wav itself with -o. InputsFolder reaches
    // in.wav indirectly, by giving its own folder as --output-dir.
    enum Target { Other, Input, InputsFolder } target;
    std::vector<std::string> flags;
    int status;
    bool replaced;
    const char* message; // in stderr
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ClobberCase& c, std::ostream* os) {
    *os << c.name;
}

class Clobber : public OutputTest, public ::testing::WithParamInterface<ClobberCase> {};

TEST_P(Clobber, ReplacesOnlyWhenAsked) {
    const ClobberCase& c = GetParam();
    std::string target = c.target == ClobberCase::Other ? File("out.wav") : File("in.wav");
    // What the target must still hold if it is not replaced. For Other that is kOld, which is
    // written just below; for the two input cases it is in.wav as SetUp wrote it, so it has to be
    // read before the run.
    std::vector<unsigned char> before = c.target == ClobberCase::Other ? kOld : Bytes(target);
    if (c.target == ClobberCase::Other)
        WriteFileBytes(target, kOld);
    std::vector<std::string> args = c.target == ClobberCase::InputsFolder
                                        ? std::vector<std::string>{"--output-dir", dir.Path()}
                                        : std::vector<std::string>{"-o", target};
    args.insert(args.end(), c.flags.begin(), c.flags.end());

    RunResult run = Process(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.replaced) {
        EXPECT_TRUE(HoldsOutput(target));
    } else {
        EXPECT_EQ(Bytes(target), before);
    }
    ExpectNoLeftovers();
}

// The table separates the two permissions: -y allows replacing both another file and the input,
// while --in-place allows only the input, so existing_in_place is still refused.
INSTANTIATE_TEST_SUITE_P(
    Outputs, Clobber,
    ::testing::Values(
        ClobberCase{"existing", ClobberCase::Other, {}, 1, false, "out.wav: exists; give -y"},
        ClobberCase{"existing_n", ClobberCase::Other, {"-n"}, 0, false, "exists; left as it is"},
        ClobberCase{"existing_y", ClobberCase::Other, {"-y"}, 0, true, ""},
        ClobberCase{"existing_overwrite", ClobberCase::Other, {"--overwrite"}, 0, true, ""},
        ClobberCase{"existing_in_place", ClobberCase::Other, {"--in-place"}, 1, false, "give -y"},
        ClobberCase{
            "input", ClobberCase::Input, {}, 1, false, "is the input itself; give --in-place"},
        ClobberCase{"input_n", ClobberCase::Input, {"-n"}, 0, false, "is the input itself; left"},
        ClobberCase{"input_in_place", ClobberCase::Input, {"--in-place"}, 0, true, ""},
        ClobberCase{"input_y", ClobberCase::Input, {"-y"}, 0, true, ""},
        ClobberCase{"inputs_folder", ClobberCase::InputsFolder, {}, 1, false, "--in-place"},
        ClobberCase{
            "inputs_folder_in_place", ClobberCase::InputsFolder, {"--in-place"}, 0, true, ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(OutputTest, ABatchEndsWithTheTally) {
    // The same audio as in.wav, so HoldsOutput can judge out/new.wav by the same expected samples.
    WriteAudio(File("new.wav"), input);
    std::filesystem::create_directories(File("out"));
    WriteFileBytes(File("out/in.wav"), kOld);
    // Not audio at all: refused, as an output that exists is.
    WriteFileBytes(File("bad.wav"), std::vector<unsigned char>(300, 'x'));
    // Three inputs meet three fates: new.wav has no output yet and is processed, in.wav finds
    // out/in.wav there, and bad.wav is refused. With -n the existing output counts as skipped (1,
    // 1, 1); without it, as with -j1, it counts as refused (1, 0, 2).
    const std::vector<std::pair<const char*, std::string>> runs = {
        {"-n", "3 files: 1 processed, 1 skipped, 1 refused, 0 failed\n"},
        {"-q", ""}, // quiet: no tally
        {"-j1", "3 files: 1 processed, 0 skipped, 2 refused, 0 failed\n"},
    };
    for (const auto& [flag, tally] : runs) {
        // The run before made this file, and left there it would count as an existing output and
        // change the tally. On the first pass there is nothing to remove, which is no error.
        std::filesystem::remove(File("out/new.wav"));
        RunResult run = Host({"process", File("in.wav"), File("new.wav"), File("bad.wav"),
                              "--output-dir", File("out"), flag});
        EXPECT_EQ(run.status, 1) << flag << run.err; // a refused file fails the run
        if (!tally.empty()) {
            EXPECT_NE(run.out.find(tally), std::string::npos) << flag << run.out;
        } else {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(Bytes(File("out/in.wav")), kOld) << flag;
        EXPECT_TRUE(HoldsOutput(File("out/new.wav"))) << flag;
    }
}

TEST_F(OutputTest, ASecondInPlaceRunSaysTheGainsApplyAgain) {
    // The first run reads plain noise, so it must not warn. It leaves in.wav holding eqhost's
    // output, which is what the second run has to recognize.
    RunResult first = Process({"-o", File("in.wav"), "--in-place"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err.find("again"), std::string::npos) << first.err;
    RunResult second = Process({"-o", File("in.wav"), "--in-place"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find(File("in.wav") + ": equalizing again: it already holds eqhost's "
                                               "output (gains -10 20 0 5 -40 40 0 0 99 -99, "
                                               "preamp 0.00 dB)"),
              std::string::npos)
        << second.err;
    Audio twice;
    ASSERT_TRUE(ReadAudio(File("in.wav"), twice));
    // The warning does not stop the run: the gains are applied to the samples that already had
    // them, so the reference is expected equalized once more.
    EXPECT_TRUE(twice.samples == EqualizeInProcess(expected, kGains));
}

struct StreamCase {
    const char* name;
    // What -o leads to. Apart from DeviceNode, each kind ends in a FIFO, so that the test can read
    // back what was written: Fifo is named directly, StandardOutput is given as "-", and
    // LinkToStandardOutput is a symbolic link to the process's descriptor 1.
    enum Kind { DeviceNode, Fifo, StandardOutput, LinkToStandardOutput } kind;
    std::vector<std::string> flags;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class Stream : public OutputTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(Stream, IsWrittenAsItIsAndStaysWhatItWas) {
    const StreamCase& c = GetParam();
    std::string node = File("node");
    if (c.kind == StreamCase::DeviceNode) {
        if (!MakeDeviceLike(node, "null"))
            GTEST_SKIP() << "making a device node needs root";
    } else {
        ASSERT_TRUE(MakeFifo(node));
    }
    // lstat looks at the node itself without following a link, so a link put in its place would
    // show up too.
    struct stat before;
    ASSERT_EQ(lstat(node.c_str(), &before), 0);

    // The reader has to be there before eqhost starts, because opening a FIFO for writing waits
    // until someone has it open for reading. The null device gives nothing back, so it gets no
    // reader.
    std::optional<FifoReader> reader;
    if (c.kind != StreamCase::DeviceNode)
        reader.emplace(node);
    RunOptions options;
    std::vector<std::string> args = {"-o", c.kind == StreamCase::StandardOutput ? "-" : node};
    if (c.kind == StreamCase::StandardOutput || c.kind == StreamCase::LinkToStandardOutput)
        options.stdoutPath = node;
    if (c.kind == StreamCase::LinkToStandardOutput) { // as /dev/stdout is
        // /proc/self means whichever process looks it up, so although the test makes the link,
        // eqhost finds its own standard output behind it.
        std::filesystem::create_symlink("/proc/self/fd/1", File("stdout"));
        args[1] = File("stdout");
    }
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult run = Process(args, options);
    EXPECT_EQ(run.status, 0) << run.err;

    struct stat after;
    ASSERT_EQ(lstat(node.c_str(), &after), 0);
    // Type, device number and inode together show that the node was written through. A file
    // renamed over it would bring another inode, even if the name stayed.
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (reader) {
        const std::vector<unsigned char>& bytes = reader->Bytes();
        EXPECT_TRUE(Decoded(bytes) == expected);
        // The cases with flags ask for FLAC or AIFF, which have no RIFF header.
        if (c.flags.empty()) { // WAV: the header's sizes are exact
            ASSERT_GE(bytes.size(), 44u);
            // The RIFF size is little-endian at bytes 4 to 7 and counts what follows them: a
            // stream of 144 bytes must say 136. The top byte is made unsigned first, since
            // shifting 128 or more by 24 would overflow an int.
            uint32_t riff = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | unsigned(bytes[7]) << 24;
            EXPECT_EQ(riff, bytes.size() - 8);
        }
    }
    // Standard output carries the audio here, so a message written there would end up among the
    // samples.
    if (c.kind == StreamCase::StandardOutput) { // messages go to standard error
        EXPECT_NE(run.err.find(File("in.wav") + " -> standard output: "), std::string::npos)
            << run.err;
    }
    ExpectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Stream,
    ::testing::Values(StreamCase{"device_node", StreamCase::DeviceNode, {}},
                      StreamCase{"fifo", StreamCase::Fifo, {}},
                      StreamCase{"fifo_flac", StreamCase::Fifo, {"--format", "flac"}},
                      StreamCase{"stdout_pipe", StreamCase::StandardOutput, {}},
                      StreamCase{"link_to_stdout", StreamCase::LinkToStandardOutput, {}},
                      StreamCase{
                          "stdout_pipe_aiff", StreamCase::StandardOutput, {"--format", "aiff"}}),
    [](const auto& param) { return std::string(param.param.name); });

// A write to a device like /dev/full fails with "No space left on device", which stands in for a
// full disk without filling one.
TEST_F(OutputTest, AFullDiskOnStandardOutputFailsTheCommand) {
    if (!MakeDeviceLike(File("full"), "full"))
        GTEST_SKIP() << "making a device node needs root";
    RunOptions options;
    options.stdoutPath = File("full");
    RunResult audio = Process({"-o", "-"}, options);
    EXPECT_EQ(audio.status, 1);
    EXPECT_NE(audio.err.find("standard output: cannot write: No space left on device"),
              std::string::npos)
        << audio.err;
    // Commands that print text must notice the failed write as well, not only the one that writes
    // audio. The first list names its type so that the loop can deduce what the others are.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"gains"}, {"gains", "presets"}, {"process", "--help"}}) {
        RunResult run = RunHost(args, options);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_NE(run.err.find("cannot write to standard output: No space left on device"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(OutputTest, AReaderThatGoesAwayEndsTheRunAsSigpipe) {
    // Replaces SetUp's short input. That output could fit whole into the pipe's buffer (64 KiB by
    // default on Linux), and then no write would meet the missing reader.
    WriteAudio(File("in.wav"), Audio{44100, 2, kWav, TestNoise(44100 * 5, 8)});
    ASSERT_TRUE(MakeFifo(File("pipe")));
    FifoReader reader(File("pipe"), 1000);
    RunOptions options;
    options.stdoutPath = File("pipe");
    RunResult run = Process({"-o", "-"}, options);
    // The way a shell reports death by a signal: SIGPIPE is 13 on Linux, so 141. The run must not
    // end with 1, which is the status of a failed write.
    EXPECT_EQ(run.status, 128 + SIGPIPE) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("cannot write"), std::string::npos) << run.err;
}

TEST_F(OutputTest, StandardInputIsReadAsTheInput) {
    ASSERT_TRUE(MakeFifo(File("pipe")));
    // A FIFO cannot be sought in, so the input has to be read as a stream. RunHost is called
    // directly below because Process would put in.wav in as the input.
    FifoWriter writer(File("pipe"), Bytes(File("in.wav")));
    RunOptions options;
    options.stdinPath = File("pipe");
    RunResult run =
        RunHost({"process", "-", "-o", File("out.wav"), "--settings-dir", Settings()}, options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(HoldsOutput(File("out.wav")));
    EXPECT_NE(run.out.find("standard input -> " + File("out.wav")), std::string::npos) << run.out;

    // Standard input redirected from the output itself is in place too.
    options.stdinPath = File("out.wav");
    std::vector<unsigned char> kept = Bytes(File("out.wav"));
    run = RunHost({"process", "-", "-o", File("out.wav"), "--settings-dir", Settings()}, options);
    EXPECT_EQ(run.status, 1);
    // out.wav also exists, so a plain "exists" refusal would give status 1 as well. This text
    // shows that eqhost recognized standard input and the output as the same file.
    EXPECT_NE(run.err.find("is the input itself"), std::string::npos) << run.err;
    EXPECT_EQ(Bytes(File("out.wav")), kept);
}

TEST_F(OutputTest, ALinkIsFollowedAndKept) {
    std::filesystem::create_directories(File("real"));
    for (bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists ? "to an existing file" : "to a file not made yet");
        // Both are cleared so that the second pass starts afresh. Removing link.wav takes away the
        // link, not what it points to.
        std::filesystem::remove(File("real/song.wav"));
        std::filesystem::remove(File("link.wav"));
        if (targetExists)
            WriteFileBytes(File("real/song.wav"), kOld);
        // A relative target is resolved from the folder of the link, not from the working
        // directory of eqhost.
        std::filesystem::create_symlink("real/song.wav", File("link.wav"));
        RunResult run = Process({"-o", File("link.wav"), "-y"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(std::filesystem::is_symlink(File("link.wav")));
        EXPECT_EQ(std::filesystem::read_symlink(File("link.wav")), "real/song.wav");
        EXPECT_TRUE(HoldsOutput(File("real/song.wav")));
        // The real folder must hold the song alone, so a temporary file left beside the link's
        // target is caught here too.
        EXPECT_EQ(ListFolder(File("real")), std::vector<std::string>{"song.wav"});
    }
}

// A link that leads round in a loop (or through more links than the kernel follows)
// names no file to write: it is refused, with -y too, and every link stays.
TEST_F(OutputTest, ALoopOfLinksIsRefusedAndKept) {
    std::filesystem::create_symlink("b.wav", File("a.wav"));
    std::filesystem::create_symlink("a.wav", File("b.wav"));
    std::filesystem::create_symlink("self.wav", File("self.wav"));
    std::filesystem::create_symlink("chain0", File("long.wav"));
    // Makes chain0 to chain44, each pointing to the next; chain45 does not exist. With long.wav
    // that is 46 links in a row, over the 40 that Linux follows, so this path fails like a loop
    // although it has an end.
    for (int i = 0; i < 45; i++)
        std::filesystem::create_symlink("chain" + std::to_string(i + 1),
                                        File("chain" + std::to_string(i)));
    for (const char* name : {"a.wav", "self.wav", "long.wav"})
        for (bool replace : {false, true}) {
            SCOPED_TRACE(std::string(name) + (replace ? " with -y" : ""));
            std::vector<std::string> args = {"-o", File(name)};
            if (replace)
                args.push_back("-y");
            RunResult run = Process(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(File(name) + ": a symbolic link that leads round in a loop"),
                      std::string::npos)
                << run.err;
            EXPECT_TRUE(std::filesystem::is_symlink(File(name)));
            // Besides the input and the settings only links may be there. A regular file would
            // mean that eqhost had written through a link, for example to chain45, or had replaced
            // one.
            for (const std::string& entry : Listing())
                EXPECT_TRUE(entry == "in.wav" || entry == "settings" ||
                            std::filesystem::is_symlink(File(entry)))
                    << entry << " was made";
        }
    EXPECT_EQ(std::filesystem::read_symlink(File("a.wav")), "b.wav");
    EXPECT_EQ(std::filesystem::read_symlink(File("b.wav")), "a.wav");
    EXPECT_EQ(std::filesystem::read_symlink(File("chain44")), "chain45");
    ExpectNoLeftovers();
}

TEST_F(OutputTest, AnOutputWithOtherHardLinksKeepsThem) {
    WriteFileBytes(File("out.wav"), kOld);
    ASSERT_EQ(link(File("out.wav").c_str(), File("other.wav").c_str()), 0);
    // An unusual mode, which a newly made file would hardly get by chance, so finding it
    // afterwards means that it was kept.
    ASSERT_EQ(chmod(File("out.wav").c_str(), 0604), 0);
    struct stat before;
    ASSERT_EQ(stat(File("out.wav").c_str(), &before), 0);
    RunResult run = Process({"-o", File("out.wav"), "-y"});
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat after;
    ASSERT_EQ(stat(File("out.wav").c_str(), &after), 0);
    // Replacing by rename would give out.wav a new inode and leave other.wav with the old bytes.
    // The same inode, still with two names, means that the contents were rewritten in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_TRUE(HoldsOutput(File("other.wav")));
    ExpectNoLeftovers();
}

TEST_F(OutputTest, NamesUpToTheLimitWork) {
    long limit = pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    // 250 fits by itself, but with the 8 characters of ".eqhost-" added it would be 258, over the
    // usual limit of 255. The second length is the limit of this file system, leaving no room at
    // all.
    for (size_t length : {size_t{250}, static_cast<size_t>(limit)}) {
        std::string name = std::string(length - 4, 'n') + ".wav";
        RunResult run = Process({"-o", File(name)});
        ASSERT_EQ(run.status, 0) << length << run.err;
        EXPECT_TRUE(HoldsOutput(File(name))) << length;
        run = Process({"-o", File(name), "-y"}); // the temporary name too
        ASSERT_EQ(run.status, 0) << length << run.err;
    }
    ExpectNoLeftovers();
}

TEST_F(OutputTest, ATargetTheUserMayNotWriteIsRefusedNotReplaced) {
    // The folder is the user's, the file is not theirs to write: a rename could replace
    // it, which is refused. As root, eqhost runs as another user for this.
    WriteFileBytes(File("out.wav"), kOld);
    GiveToOtherUser(dir.Path());
    // Comes after the folder is given away, so that out.wav ends up with the test's user whatever
    // happened to the folder's contents. With mode 0444 even the owner may not write, so the test
    // also holds when it is not run by root.
    ASSERT_EQ(chown(File("out.wav").c_str(), geteuid(), getegid()), 0);
    ASSERT_EQ(chmod(File("out.wav").c_str(), 0444), 0);
    RunOptions options;
    options.asOtherUser = true;
    RunResult run = Process({"-o", File("out.wav"), "-y"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(File("out.wav") + ": cannot write: Permission denied"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Bytes(File("out.wav")), kOld);
    struct stat st;
    ASSERT_EQ(stat(File("out.wav").c_str(), &st), 0);
    // A file put in its place by the other user would belong to that user, even if its bytes were
    // the same.
    EXPECT_EQ(st.st_uid, geteuid());
    ExpectNoLeftovers();
}

TEST_F(OutputTest, ATemporaryFolderTooDeepForTheAddOnIsPassedOver) {
    std::string deep = dir.Path();
    // Adds 41 characters at a time, so the path ends up 300 characters long or somewhat more,
    // while no single name in it is over the limit for names.
    while (deep.size() < 300)
        deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    RunOptions options;
    options.env = {{"TMPDIR", deep}};
    RunResult run = Process({"-o", File("out.wav")}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(HoldsOutput(File("out.wav")));
    // The run of 40 letters occurs only in the deep path, so its absence shows that the folder was
    // passed over without a message. The empty listing below shows that nothing was left in it.
    EXPECT_EQ(run.err.find(std::string(40, 'd')), std::string::npos) << run.err;
    EXPECT_EQ(ListFolder(deep), std::vector<std::string>{});
}
