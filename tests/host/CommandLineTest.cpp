// eqhost's command line: help everywhere, usage errors, a missing image, the demo.

#include "HostFixture.h"

namespace {

// Runs eqhost with lists of arguments and judges each run by its exit status, its two output
// streams and the files it leaves. Status 0 goes with help, the version and a finished demo, 2
// with a command line that is refused, and 1 with a well-formed command that fails later. Help
// belongs on stdout alone and a usage error on stderr alone. Most tests loop over a table of
// argument lists, such as this one, where the empty entry stands for eqhost without a command.
const std::vector<std::vector<std::string>> kCommands = {{},
                                                         {"process"},
                                                         {"gains"},
                                                         {"gains", "set"},
                                                         {"gains", "reset"},
                                                         {"gains", "preset"},
                                                         {"gains", "presets"},
                                                         {"response"},
                                                         {"demo"}};

} // namespace

TEST_F(HostTest, EveryCommandHasHelp) {
    // Each list is taken by copy because --help is appended to it. The empty entry becomes just
    // --help, so args[0] in the failure message exists for that one too.
    for (std::vector<std::string> args : kCommands) {
        args.push_back("--help");
        RunResult run = RunHost(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// in.wav is only a path here. The listing at the end shows that no such file exists, so every row
// has to be refused for its arguments, with status 2, and not for an unreadable input.
TEST_F(HostTest, UsageErrorsExitWithTwo) {
    std::string in = File("in.wav");
    // Rows cover a missing or unknown command, missing inputs, two inputs for one output, options
    // that exclude each other, and values that are no number, out of range or not a known format.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frobnicate"},
        {"process"},
        {"process", in},
        {"process", in, in, "-o", File("x.wav")},
        {"process", in, "-o", File("x.wav"), "--output-dir", File("d")},
        {"process", in, "-o", File("x.wav"), "--preamp", "loud"},
        {"process", in, "-o", File("x.wav"), "--preamp", "60"},
        {"process", in, "-o", File("x.wav"), "--format", "mp9"},
        {"process", in, "-o", File("x.wav"), "-j", "0"},
        {"process", in, "-o", File("x.wav"), "--bogus"},
        {"gains", "set"},
        {"gains", "preset"},
        {"gains", "bogus"},
        {"response", "extra"},
    };
    for (const auto& args : bad) {
        RunResult run = RunHost(args);
        // The arguments joined by spaces label a failure, since all rows share the same checks.
        // The row without arguments gives an empty label.
        std::string joined;
        for (const std::string& a : args)
            joined += a + " ";
        EXPECT_EQ(run.status, 2) << joined << run.err;
        EXPECT_NE(run.err, "") << joined;
        EXPECT_EQ(run.out, "") << joined;
    }
    // A refused command must leave nothing behind: neither x.wav nor the folder d may appear
    // beside the settings entry.
    EXPECT_EQ(Listing(), std::vector<std::string>{"settings"});
}

TEST_F(HostTest, UsageErrorsSayWhatWasNotUnderstoodAndTheNearestName) {
    std::string in = File("in.wav"), out = File("x.wav");
    // A near miss such as "proces" gets one suggestion, while "frobnicate" is near nothing and
    // gets the whole list of commands. An unknown option with no near name, such as --zzz, gets
    // only the pointer to the help. For --jbos=3 the message names the option without its value,
    // and a bad --jobs value is reported under the short name -j.
    const struct {
        std::vector<std::string> args;
        std::string message; // the whole of stderr
    } cases[] = {
        {{},
         "eqhost needs a command: process, gains, response, demo, panel, play, sink, help (see "
         "eqhost --help)"},
        {{"proces", in}, "\"proces\" is not an eqhost command; did you mean process?"},
        {{"frobnicate"},
         "\"frobnicate\" is not an eqhost command; the commands are process, "
         "gains, response, demo, panel, play, sink, help"},
        {{"gains", "sett", "1k=3"}, "\"sett\" is not a gains command; did you mean set?"},
        {{"process", in, "-o", out, "--ouptut-dir", "d"},
         "eqhost process has no option --ouptut-dir; did you mean --output-dir? (see eqhost help "
         "process)"},
        {{"process", in, "-o", out, "--jbos=3"},
         "eqhost process has no option --jbos; did you mean --jobs? (see eqhost help process)"},
        {{"process", in, "-o", out, "--zzz"},
         "eqhost process has no option --zzz (see eqhost help process)"},
        {{"process", in, "-o", out, "-x"},
         "eqhost process has no option -x (see eqhost help process)"},
        {{"process"}, "eqhost process needs its inputs: FILE ... (see eqhost help process)"},
        {{"process", in, "-o"}, "-o,--output needs a value (see eqhost help process)"},
        {{"process", in, "-o", out, "--output-dir", "d"},
         "--output and --output-dir do not go together: give one of them (see eqhost help "
         "process)"},
        {{"process", in, "-o", out, "-j", "0"},
         "-j wants a number of jobs from 1 to 1024, not \"0\""},
        {{"process", in, "-o", out, "--jobs", "many"},
         "-j wants a number of jobs from 1 to 1024, not \"many\""},
        {{"process", in, "-o", out, "-j", "1025"},
         "-j wants a number of jobs from 1 to 1024, not \"1025\""},
        {{"process", in, "-o", out, "--format", "flak"},
         "--format flak: eqhost writes wav flac aiff aif au caf w64 rf64 ogg opus mp3 m4a alac wv "
         "webm mka wma ac3 eac3 tta avi; did you "
         "mean "
         "flac?"},
        {{"gains", "set"},
         "eqhost gains set needs its assignments: BAND=GAIN ... (see eqhost help gains set)"},
        {{"gains", "preset"},
         "eqhost gains preset needs its name: NAME (see eqhost help gains "
         "preset)"},
        {{"response", "extra"},
         "eqhost response does not take \"extra\" (see eqhost help "
         "response)"},
        {{"panel", "--ui", "x12"}, "--ui x12: the panel is shown in x11 or terminal"},
        {{"play", "song.wav", "--scale", "0.1"},
         "--scale wants a number of pixels per point from 0.5 to 8, not \"0.1\""},
        {{"panel", "--scale", "big"},
         "--scale wants a number of pixels per point from 0.5 to 8, not \"big\""},
        {{"panel", "--uii", "x11"},
         "eqhost panel has no option --uii; did you mean --ui? (see eqhost help panel)"},
        {{"help", "gain"}, "\"gain\" is not an eqhost command; did you mean gains?"},
        // --help after a word that was not understood shows no help: that word is wrong.
        {{"frobnicate", "--help"},
         "\"frobnicate\" is not an eqhost command; the commands are process, "
         "gains, response, demo, panel, play, sink, help"},
        {{"gains", "sett", "--help"}, "\"sett\" is not a gains command; did you mean set?"},
        {{"--bogus", "--help"}, "eqhost has no option --bogus (see eqhost --help)"},
        {{"help", "gains", "presetz"}, "\"presetz\" is not a gains command; did you mean preset?"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        RunResult run = RunHost(c.args);
        EXPECT_EQ(run.status, 2);
        // The comparison is exact, so a second line or a usage text after the message fails. The
        // prefix is added here, which makes the row without arguments expect "eqhost: eqhost needs
        // a command: ...".
        EXPECT_EQ(run.err, "eqhost: " + c.message + "\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(HostTest, TheTopLevelHelpShowsTheExamplesOnceAndEachCommandItsOwn) {
    auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        // The search resumes one character after the last match, not after its end, so overlapping
        // matches would count too: "aa" is found twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            n++;
        return n;
    };
    RunResult top = RunHost({"--help"});
    ASSERT_EQ(top.status, 0);
    EXPECT_EQ(count(top.out, "Examples:"), 1u) << top.out;
    EXPECT_EQ(count(top.out, "eqhost play song.flac other.wav"), 1u) << top.out;
    // The bare help command and --help must print the same text.
    EXPECT_EQ(RunHost({"help"}).out, top.out);

    // Each row pairs a command with one example that its own help must contain.
    const struct {
        std::vector<std::string> command;
        std::string example;
    } cases[] = {
        {{"process"}, "eqhost process loud.wav -o out.wav --preamp auto"},
        {{"gains"}, "eqhost gains preset bass"},
        {{"gains", "set"}, "eqhost gains set 1000=5 16000Hz=-20"},
        {{"response"}, "eqhost response --csv > response.csv"},
        {{"demo"}, "eqhost demo /tmp/eq-demo"},
        {{"panel"}, "eqhost panel --settings-dir ./my-gains"},
        {{"play"}, "eqhost play song.flac --device null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.back());
        // The same help is asked for in two ways: {"gains", "set"} becomes "help gains set" in one
        // list and "gains set --help" in the other.
        std::vector<std::string> viaHelp = {"help"}, viaFlag = c.command;
        viaHelp.insert(viaHelp.end(), c.command.begin(), c.command.end());
        viaFlag.push_back("--help");
        RunResult help = RunHost(viaHelp), flag = RunHost(viaFlag);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out, flag.out);
        EXPECT_EQ(count(help.out, "Examples:"), 1u) << help.out;
        EXPECT_NE(help.out.find(c.example), std::string::npos) << help.out;
        // The two spaces after demo matter. The demo row's own help holds "eqhost demo
        // /tmp/eq-demo" with a single space, which this search must not match.
        EXPECT_EQ(help.out.find("eqhost demo  "), std::string::npos) << help.out;
    }

    RunResult version = RunHost({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(version.out.rfind("eqhost ", 0), 0u) << version.out;
    EXPECT_EQ(Lines(version.out), 1);
}

TEST_F(HostTest, AMissingImageIsARuntimeError) {
    // The input is a real audio file, so that the path given to --addon is the only thing missing.
    WriteAudio(File("in.wav"), Audio{44100, 2, 0x010002, TestNoise(100, 1)});
    RunResult run =
        Host({"process", File("in.wav"), "-o", File("out.wav"), "--addon", File("nothing")});
    // The arguments themselves are well formed, so the status is 1 and not the 2 of a usage error.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(File("nothing")), std::string::npos) << run.err;
    // The failure must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(FileExists(File("out.wav")));
}

TEST_F(HostTest, DemoWritesItsFilesAndLeavesTheUsersSettingsAlone) {
    std::string userFile = File("xdg/eqhost/DSPPlugin_Equalizer.preferences");
    std::filesystem::create_directories(File("xdg/eqhost"));
    // The content is arbitrary. It only has to be recognisable afterwards, so that any rewrite of
    // the user's file shows.
    WriteFileBytes(userFile, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

    // XDG_CONFIG_HOME points at the folder prepared above, so a demo that used the user's settings
    // would find this file and could change it.
    RunResult run = RunHost({"demo", File("demo")}, {{"XDG_CONFIG_HOME", File("xdg")}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("input.wav -> "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" 0 samples clipped"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("-inf"), std::string::npos) << run.out;

    Audio in, out;
    ASSERT_TRUE(ReadAudio(File("demo/input.wav"), in));
    ASSERT_TRUE(ReadAudio(File("demo/output.wav"), out));
    EXPECT_EQ(in.samples.size(), out.samples.size());
    // Equal lengths with different samples show that the demo processed the audio and did not just
    // copy it.
    EXPECT_TRUE(in.samples != out.samples);
    std::vector<unsigned char> png, user;
    ASSERT_TRUE(ReadFileBytes(File("demo/response.png"), png));
    // The size is a rough lower bound that rules out an empty or barely started picture; the image
    // itself is not decoded.
    EXPECT_GT(png.size(), 1000u);
    ASSERT_TRUE(ReadFileBytes(userFile, user));
    EXPECT_EQ(user, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Unchanged bytes are not enough: a new file beside the user's own would also count as
    // touching the settings.
    EXPECT_EQ(ListFolder(File("xdg/eqhost")).size(), 1u);

    // The second run finds the folder and files of the first in place and must still succeed.
    RunResult again = RunHost({"demo", File("demo")}, {{"XDG_CONFIG_HOME", File("xdg")}});
    EXPECT_EQ(again.status, 0) << again.err;
}
