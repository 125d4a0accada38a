// eqhost's command line: help everywhere, usage errors, a missing image, the demo.

#include "HostFixture.h"

namespace {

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
    for (std::vector<std::string> args : kCommands) {
        args.push_back("--help");
        RunResult run = RunHost(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(HostTest, UsageErrorsExitWithTwo) {
    std::string in = File("in.wav");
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
        std::string joined;
        for (const std::string& a : args)
            joined += a + " ";
        EXPECT_EQ(run.status, 2) << joined << run.err;
        EXPECT_NE(run.err, "") << joined;
        EXPECT_EQ(run.out, "") << joined;
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{"settings"});
}

TEST_F(HostTest, AMissingImageIsARuntimeError) {
    WriteAudio(File("in.wav"), Audio{44100, 2, 0x010002, TestNoise(100, 1)});
    RunResult run =
        Host({"process", File("in.wav"), "-o", File("out.wav"), "--addon", File("nothing")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(File("nothing")), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(File("out.wav")));
}

TEST_F(HostTest, DemoWritesItsFilesAndLeavesTheUsersSettingsAlone) {
    std::string userFile = File("xdg/eqhost/DSPPlugin_Equalizer.preferences");
    std::filesystem::create_directories(File("xdg/eqhost"));
    WriteFileBytes(userFile, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

    RunResult run = RunHost({"demo", File("demo")}, {{"XDG_CONFIG_HOME", File("xdg")}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("input.wav -> "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" 0 samples clipped"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("-inf"), std::string::npos) << run.out;

    Audio in, out;
    ASSERT_TRUE(ReadAudio(File("demo/input.wav"), in));
    ASSERT_TRUE(ReadAudio(File("demo/output.wav"), out));
    EXPECT_EQ(in.samples.size(), out.samples.size());
    EXPECT_TRUE(in.samples != out.samples);
    std::vector<unsigned char> png, user;
    ASSERT_TRUE(ReadFileBytes(File("demo/response.png"), png));
    EXPECT_GT(png.size(), 1000u);
    ASSERT_TRUE(ReadFileBytes(userFile, user));
    EXPECT_EQ(user, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(ListFolder(File("xdg/eqhost")).size(), 1u);

    RunResult again = RunHost({"demo", File("demo")}, {{"XDG_CONFIG_HOME", File("xdg")}});
    EXPECT_EQ(again.status, 0) << again.err;
}
