// The plug-in's own UI in jalv.gtk3 on a private Xvfb and a JACK server with the
// dummy driver, used as a person uses it: a screenshot shows the panel's sliders, the
// level and the curve; a drag, the keys and the wheel change what the plug-in does to
// a tone played through it; a preset jalv loads moves the sliders.

#include "Image.h"
#include "Lv2Apps.h"
#include "Panel.h"
#include "PanelPainter.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "Xvfb.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr char kPluginUri[] = "https://example.org/lv2/graphical-equalizer";

pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Asks the process to end, and makes it after a grace.
void Stop(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// The preset's gains as presets.ttl gives them, by symbol.
std::map<std::string, int> PresetGains(const std::string& name) {
    std::ifstream file(EQ_LV2_SOURCE_DIR "/presets.ttl");
    std::stringstream text;
    text << file.rdbuf();
    std::string all = text.str();
    std::size_t at = all.find("#preset-" + name + ">");
    std::size_t end = all.find("#preset-", at + 1);
    std::string block = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::map<std::string, int> gains;
    std::regex pair("lv2:symbol \"(gain_[0-9k]+)\" ;\\s*pset:value (-?[0-9]+)");
    for (std::sregex_iterator it(block.begin(), block.end(), pair), none; it != none; ++it)
        gains[(*it)[1]] = std::stoi((*it)[2]);
    return gains;
}

class UiInJalvTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An instrumented UI needs its sanitizer's runtime in jalv, and jalv.gtk3 with
        // that runtime preloaded never comes up; the panel's own test covers the UI's
        // code under the sanitizers.
        if (std::string(EQ_LV2_HOST_PRELOAD).size())
            GTEST_SKIP() << "jalv.gtk3 does not start with a sanitizer runtime preloaded";
        for (const char* tool : {"jalv.gtk3", "jackd", "jack_rec", "jack_simple_client"})
            ASSERT_EQ(ShellOutput(std::string("command -v ") + tool + " >/dev/null; echo $?"),
                      "0\n")
                << tool << " is missing: run scripts/install-deps.sh";
        ASSERT_FALSE(xvfb.Display().empty());
        setenv("DISPLAY", xvfb.Display().c_str(), 1);
        // A JACK server of this test's own, started by the test alone.
        server = "eqtest" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home.Path().c_str(), 1);
        setenv("LV2_PATH", (std::string(EQ_LV2_BUNDLE_DIR) + "/..").c_str(), 1);
        // On a busy machine a server now and then exits while it starts, or is not up
        // within the wait: it is then started again, three times at most.
        bool up = false;
        for (int attempt = 0; attempt < 3 && !up; attempt++) {
            Stop(jackd);
            jackd = Spawn({"jackd", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"},
                          home.File("jackd.log"));
            ASSERT_GT(jackd, 0);
            up =
                WaitUntil([this] {
                    if (waitpid(jackd, nullptr, WNOHANG) == jackd) {
                        jackd = -1;
                        return true;
                    }
                    return ShellOutput("jack_lsp 2>/dev/null").find("system:") != std::string::npos;
                }) &&
                jackd > 0;
        }
        ASSERT_TRUE(up) << ShellOutput("cat " + home.File("jackd.log"));
    }

    void TearDown() override {
        Stop(tone);
        Stop(jalv);
        Stop(jackd);
    }

    // jalv.gtk3 with the plug-in and its UI, extra options first; waits for the panel.
    void StartJalv(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"jalv.gtk3", "-x", "--jack-name", "eqjalv"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(kPluginUri);
        // JACK servers starting side by side (parallel tests) now and then refuse a
        // client its first connection; jalv then exits, and is started again.
        for (int attempt = 0; attempt < 3 && window.empty(); attempt++) {
            jalv = Spawn(args, home.File("jalv.log"));
            ASSERT_GT(jalv, 0);
            bool exited = false;
            ASSERT_TRUE(WaitUntil([&] {
                if (waitpid(jalv, nullptr, WNOHANG) == jalv) {
                    exited = true;
                    jalv = -1;
                    return true;
                }
                window =
                    ShellOutput("xdotool search --name '^Graphical Equalizer panel$' 2>/dev/null");
                return !window.empty();
            })) << ShellOutput("cat " + home.File("jalv.log"));
            if (!exited)
                break;
        }
        ASSERT_FALSE(window.empty()) << ShellOutput("cat " + home.File("jalv.log"));
        window = window.substr(0, window.find('\n'));
        std::string info = ShellOutput("xwininfo -id " + window);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info, m, std::regex("Absolute upper-left X: +(-?[0-9]+)")));
        left = std::stoi(m[1]);
        ASSERT_TRUE(std::regex_search(info, m, std::regex("Absolute upper-left Y: +(-?[0-9]+)")));
        top = std::stoi(m[1]);
        // Drawn once the thumbs show. A window just mapped may not be viewable yet, and
        // import then fails: that is a reason to look again, not a failure.
        ASSERT_TRUE(WaitUntil([this] {
            SliderSeen seen;
            Image image;
            return TryShot(&image) && !image.pixels.empty() &&
                   SeeSlider(SliderArea(image), Bar(0), &seen);
        }));
    }

    bool TryShot(Image* image) const {
        return ReadPpm(ShellOutput("import -window " + window + " -depth 8 ppm:- 2>/dev/null"),
                       image);
    }
    Image Shot() {
        Image image;
        // import without a window would wait for a click on one.
        if (window.empty()) {
            ADD_FAILURE() << "no panel window";
            return image;
        }
        EXPECT_TRUE(TryShot(&image));
        return image;
    }
    // The rows above the curve, where the sliders are.
    Image SliderArea(const Image& image) const {
        Image area = image;
        area.height = std::min(image.height, static_cast<int>(layout.CurveBox().top) - 1);
        area.pixels.resize(static_cast<std::size_t>(area.width) *
                           static_cast<std::size_t>(std::max(0, area.height)));
        return area;
    }
    int Bar(int slider) const {
        return static_cast<int>(layout.SliderFrame(slider).left + layout.Geometry(slider).Across());
    }
    // The value slider i shows in a screenshot.
    double Seen(const Image& image, int slider) const {
        SliderSeen seen;
        if (image.pixels.empty() || !SeeSlider(SliderArea(image), Bar(slider), &seen))
            return NAN;
        SliderGeometry g = layout.Geometry(slider);
        return seen.Value(g.Minimum(), g.Maximum());
    }
    // The screen point of a value's place on slider i.
    std::string At(int slider, int value) const {
        PixelRect f = layout.SliderFrame(slider);
        int y =
            static_cast<int>(std::lround(f.top + layout.Geometry(slider).PositionForValue(value)));
        return std::to_string(left + Bar(slider)) + " " + std::to_string(top + y);
    }
    void Xdotool(const std::string& args) {
        ASSERT_EQ(ShellOutput("xdotool " + args + " 2>&1"), "");
    }

    // The RMS of a quarter second of the plug-in's left output.
    double OutputRms() {
        std::string wav = home.File("out.wav");
        std::remove(wav.c_str());
        ShellOutput("jack_rec -f '" + wav + "' -d 0.25 eqjalv:out_l >/dev/null 2>&1");
        std::string stat = ShellOutput("sox '" + wav + "' -n stat 2>&1");
        std::smatch m;
        if (!std::regex_search(stat, m, std::regex("RMS +amplitude: +([0-9.e+-]+)")))
            return NAN;
        return std::stod(m[1]);
    }
    void PlayTone() {
        tone = Spawn({"jack_simple_client"}, home.File("tone.log"));
        ASSERT_GT(tone, 0);
        ASSERT_TRUE(WaitUntil([] {
            return ShellOutput(
                       "jack_connect jack_simple_client:output1 eqjalv:in_l 2>&1; jack_lsp -c")
                       .find("   eqjalv:in_l") != std::string::npos;
        }));
    }

    Xvfb xvfb{640, 480};
    TempDir home;
    std::string server;
    pid_t jackd = -1, jalv = -1, tone = -1;
    std::string window;
    int left = 0, top = 0;
    PanelPainter painter;
    Panel layout{painter.LabelHeight(), nullptr};
};

// The panel as the add-on's: ten labelled sliders with their hash marks, thumbs at 0,
// the level slider, and the response curve drawn in its box.
TEST_F(UiInJalvTest, ShowsTheSlidersTheLevelAndTheCurve) {
    StartJalv();
    if (HasFatalFailure())
        return;
    Image image = Shot();
    ASSERT_EQ(image.width, Panel::kDefaultWidth);
    ASSERT_EQ(image.height, Panel::kDefaultHeight);
    SavePng(image, home.File("panel.png"));
    for (int i = 0; i < Panel::kSliderCount; i++) {
        SliderSeen seen;
        ASSERT_TRUE(SeeSlider(SliderArea(image), Bar(i), &seen)) << i;
        SliderGeometry g = layout.Geometry(i);
        EXPECT_EQ(seen.barTop, layout.SliderFrame(i).top + g.MaximumEnd()) << i;
        EXPECT_EQ(seen.barBottom, layout.SliderFrame(i).top + g.MinimumEnd()) << i;
        // The level slider stands disabled where the plug-in has no level port: its
        // thumb and label in grey.
        bool level = i == Panel::kLevelSlider;
        if (!level) {
            EXPECT_NEAR(seen.Value(g.Minimum(), g.Maximum()), 0, 1) << i;
        }
        // The label: dark text over the bar.
        PixelRect f = layout.SliderFrame(i);
        Image labels = image;
        labels.height = static_cast<int>(f.top + g.LabelHeight());
        labels.pixels.resize(static_cast<std::size_t>(labels.width) *
                             static_cast<std::size_t>(labels.height));
        auto lines =
            InkLines(labels, static_cast<int>(f.left), static_cast<int>(f.right), level ? 160 : 96);
        ASSERT_EQ(lines.size(), 1u) << i;
        EXPECT_NEAR((lines[0].left + lines[0].right) / 2.0, Bar(i), 2.5) << i;
    }
    // The curve: its ink in the box, along the whole width, near 0 dB at gains 0.
    PixelRect box = layout.CurveBox();
    int columns = 0;
    for (int x = static_cast<int>(box.left) + 2; x < static_cast<int>(box.right) - 40; x++) {
        for (int y = static_cast<int>(box.top) + 1; y < static_cast<int>(box.bottom); y++) {
            Rgb p = image.At(x, y);
            if (p.b > 120 && p.r < 80 && p.g < 110) {
                EXPECT_NEAR(y, layout.RowForDb(0), 10) << x;
                columns++;
                break;
            }
        }
    }
    EXPECT_GT(columns, 180);
}

// A drag down the 250 Hz slider cuts the tone (240 Hz) the plug-in plays; End on the
// focused slider lifts it above where it began; the wheel steps it by 9.
TEST_F(UiInJalvTest, DragKeysAndWheelReachThePlugin) {
    StartJalv();
    if (HasFatalFailure())
        return;
    PlayTone();
    double before = 0;
    ASSERT_TRUE(WaitUntil([&] {
        before = OutputRms();
        return before > 0.01;
    }));

    // At a person's pace: a few tenths of a second from press to release. On a loaded
    // machine the host now and then drops a drag's last motions and the slider stops
    // part-way down; wherever it stops, the plug-in must have heard it: the band holding
    // the tone is cut, and the tone with it.
    Xdotool("mousemove " + At(3, 0) + " sleep 0.1 mousedown 1 sleep 0.1 mousemove " + At(3, -30) +
            " sleep 0.1 mousemove " + At(3, -60) + " sleep 0.1 mousemove " + At(3, -120) +
            " sleep 0.1 mouseup 1");
    ASSERT_TRUE(WaitUntil([&] { return Seen(Shot(), 3) < -30; })) << Seen(Shot(), 3);
    const double dragged = Seen(Shot(), 3);
    double cut = 0;
    EXPECT_TRUE(WaitUntil([&] {
        cut = OutputRms();
        return cut < before * (dragged < -97 ? 0.5 : 0.9);
    })) << before
        << " -> " << cut << " at " << dragged;

    Xdotool("key End");
    ASSERT_TRUE(WaitUntil([&] { return Seen(Shot(), 3) > 97; }));
    double lifted = 0;
    EXPECT_TRUE(WaitUntil([&] {
        lifted = OutputRms();
        return lifted > before * 1.2;
    })) << before
        << " -> " << lifted;

    Xdotool("mousemove " + At(6, 0) + " click 5 click 5");
    EXPECT_TRUE(WaitUntil([&] { return std::fabs(Seen(Shot(), 6) + 18) < 1.5; }))
        << Seen(Shot(), 6);
}

// A preset jalv loads (its -p option, as its preset menu does) moves the sliders to
// the preset's gains.
TEST_F(UiInJalvTest, PresetMovesTheSliders) {
    const std::map<std::string, int> gains = PresetGains("telephone");
    ASSERT_EQ(gains.size(), static_cast<std::size_t>(kBandCount));
    StartJalv({"-p", std::string(kPluginUri) + "#preset-telephone"});
    if (HasFatalFailure())
        return;
    Image image;
    auto Shows = [&] {
        image = Shot();
        for (int i = 0; i < kBandCount; i++) {
            std::string symbol = std::string("gain_") + kBandLabels[static_cast<std::size_t>(i)];
            if (!(std::fabs(Seen(image, i) - gains.at(symbol)) < 1.5))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(WaitUntil(Shows));
    for (int i = 0; i < kBandCount; i++)
        EXPECT_NEAR(Seen(image, i),
                    gains.at(std::string("gain_") + kBandLabels[static_cast<std::size_t>(i)]), 1.5)
            << i;
}

} // namespace
