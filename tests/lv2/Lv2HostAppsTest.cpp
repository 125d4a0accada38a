// Both plug-ins, stereo and mono, in the hosts a person runs them in besides lv2apply:
// GStreamer's lv2 element (gst-inspect-1.0, gst-launch-1.0), ecasound, lv2file and
// jalv on a private dummy JACK server. Where a host writes a file, it is lv2apply's
// output of the same input and gains, sample for sample.

#include "EqualizerBands.h"
#include "Lv2Apps.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kStereoUri[] = "https://example.org/lv2/graphical-equalizer";
constexpr char kMonoUri[] = "https://example.org/lv2/graphical-equalizer-mono";
constexpr char kStereoElement[] = "example-org-lv2-graphical-equalizer";
constexpr char kMonoElement[] = "example-org-lv2-graphical-equalizer-mono";

// Noise at 0.3 on each channel, the channels independent.
Sound Noise(int rate, int channels, double seconds) {
    Sound s;
    s.rate = rate;
    s.channels = channels;
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    s.samples.resize(static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels));
    for (float& v : s.samples)
        v = u(rng);
    return s;
}

const Gains kGains = {60, -40, 25, -99, 10, 99, -20, 35, -70, 45};

std::string Symbol(int band) {
    return std::string("gain_") + kBandLabels[static_cast<std::size_t>(band)];
}

// lv2apply's output of in through the plug-in at kGains: the reference.
Sound Lv2Apply(const TempDir& dir, const std::string& in, const char* uri) {
    const std::string out = dir.File("lv2apply-" + in.substr(in.rfind('/') + 1));
    Result r = Shell(HostEnv() + Lv2ApplyCommand(in, out, kGains, uri));
    EXPECT_EQ(r.status, 0) << r.out;
    return ReadWav(out);
}

// The same samples, channels and rate as the reference, and not the input itself.
void ExpectSameSound(const Sound& got, const Sound& reference, const Sound& input) {
    EXPECT_EQ(got.rate, reference.rate);
    ASSERT_EQ(got.channels, reference.channels);
    ASSERT_EQ(got.samples.size(), reference.samples.size());
    ASSERT_EQ(got.samples.size(), input.samples.size());
    std::size_t differ = 0, fromInput = 0;
    for (std::size_t k = 0; k < got.samples.size(); k++) {
        differ += got.samples[k] != reference.samples[k];
        fromInput += got.samples[k] != input.samples[k];
    }
    EXPECT_EQ(differ, 0u) << "samples unlike lv2apply's";
    EXPECT_GT(fromInput, got.samples.size() / 2) << "the output is the input: not equalized";
}

constexpr char kGstSuppressions[] = "race:libgstreamer-1.0.so\nrace:libglib-2.0.so\n"
                                    "race:libgobject-2.0.so\nmutex:libglib-2.0.so\n";

struct Variant {
    const char* uri;
    const char* element;
    int channels;
};
const Variant kVariants[] = {{kStereoUri, kStereoElement, 2}, {kMonoUri, kMonoElement, 1}};

// GStreamer with a registry of the test's own and only the elements the tests use, so
// that the scan sees this bundle and nothing else the machine has. In a sanitizer
// build, what the thread sanitizer reports inside GStreamer's and glib's own
// uninstrumented threads is theirs: suppressed (the plug-in's threading is the lilv
// tests').
std::string Gst(const TempDir& dir, const std::string& tool) {
    const std::string plugins = dir.File("gst-plugins");
    if (!FileExists(plugins)) {
        std::string links = "mkdir " + plugins +
                            " && from=$(dirname $(dpkg -L "
                            "gstreamer1.0-plugins-bad | grep '/libgstlv2.so$')) && for p in "
                            "lv2 coreelements wavparse wavenc audioconvert; do ln -s "
                            "$from/libgst$p.so " +
                            plugins + "/; done";
        EXPECT_EQ(Shell(links).status, 0) << links;
        WriteFileBytes(dir.File("tsan.supp"),
                       std::vector<unsigned char>(kGstSuppressions,
                                                  kGstSuppressions + sizeof kGstSuppressions - 1));
    }
    std::string env = HostEnv() + "GST_REGISTRY=" + dir.File("gst-registry.bin") +
                      " GST_PLUGIN_SYSTEM_PATH_1_0=" + plugins + " GST_PLUGIN_PATH_1_0= ";
    if (!std::string(EQ_LV2_HOST_PRELOAD).empty())
        env += "TSAN_OPTIONS=\"$TSAN_OPTIONS:suppressions=" + dir.File("tsan.supp") + "\" ";
    return env + tool;
}

} // namespace

TEST(Lv2HostApps, GstInspectShowsBothPlugInsAsAudioFilters) {
    TempDir dir;
    Result all = Shell(Gst(dir, "gst-inspect-1.0 lv2"));
    ASSERT_EQ(all.status, 0) << all.out;
    EXPECT_NE(all.out.find(std::string(kStereoElement) + ": Graphical Equalizer\n"),
              std::string::npos)
        << all.out;
    EXPECT_NE(all.out.find(std::string(kMonoElement) + ": Graphical Equalizer (mono)\n"),
              std::string::npos)
        << all.out;
    for (const Variant& v : kVariants) {
        Result r = Shell(Gst(dir, std::string("gst-inspect-1.0 ") + v.element));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("+----GstAudioFilter"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Author                   Graphical Equalizer developers"),
                  std::string::npos)
            << r.out;
        // Both pads carry the variant's channels.
        const std::string channels = "channels: " + std::to_string(v.channels) + "\n";
        const std::size_t sink = r.out.find("SINK template: 'sink'");
        const std::size_t src = r.out.find("SRC template: 'src'");
        ASSERT_NE(sink, std::string::npos) << r.out;
        ASSERT_NE(src, std::string::npos) << r.out;
        EXPECT_NE(r.out.find(channels, sink), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(channels, src), std::string::npos) << r.out;
        // Every gain a settable integer over the whole range.
        for (int i = 0; i < kBandCount; i++) {
            std::string property = Symbol(i);
            property[4] = '-';
            const std::size_t at = r.out.find("  " + property + " ");
            ASSERT_NE(at, std::string::npos) << property << "\n" << r.out;
            EXPECT_EQ(r.out.find("Integer. Range: -99 - 99 Default: 0", at),
                      r.out.find("Integer.", at))
                << property << "\n"
                << r.out;
        }
        for (const char* preset : {"flat", "bass", "treble", "vocal", "loudness", "telephone"})
            EXPECT_NE(r.out.find(std::string("  \"") + preset + "\"\n"), std::string::npos)
                << preset << "\n"
                << r.out;
    }
}

// GStreamer's element sets a toggled port from its boolean property, whose default it
// makes false whatever the port's default: the pipeline says enabled=true.
TEST(Lv2HostApps, GstLaunchThroughEitherPlugInEqualsLv2apply) {
    TempDir dir;
    for (const Variant& v : kVariants) {
        const std::string tag = std::to_string(v.channels);
        const std::string in = dir.File("in" + tag + ".wav"), out = dir.File("gst" + tag + ".wav");
        const Sound input = Noise(48000, v.channels, 1.0);
        WriteFloatWav(in, input);
        std::string properties;
        for (int i = 0; i < kBandCount; i++) {
            std::string property = Symbol(i);
            property[4] = '-';
            properties +=
                " " + property + "=" + std::to_string(kGains[static_cast<std::size_t>(i)]);
        }
        Result r = Shell(Gst(dir, "gst-launch-1.0 -q filesrc location=" + in +
                                      " ! wavparse ! audioconvert ! " + v.element + properties +
                                      " enabled=true ! audioconvert ! audio/x-raw,format=F32LE"
                                      " ! wavenc ! filesink location=" +
                                      out));
        ASSERT_EQ(r.status, 0) << r.out;
        ExpectSameSound(ReadWav(out), Lv2Apply(dir, in, v.uri), input);
    }
}

TEST(Lv2HostApps, EcasoundThroughEitherPlugInEqualsLv2apply) {
    TempDir dir;
    for (const Variant& v : kVariants) {
        const std::string tag = std::to_string(v.channels);
        const std::string in = dir.File("in" + tag + ".wav"),
                          out = dir.File("ecasound" + tag + ".wav");
        const Sound input = Noise(44100, v.channels, 1.0);
        WriteFloatWav(in, input);
        // (A file that is there already ecasound would write into as it is.)
        // ecasound takes the control ports' values in port order: the gains, then enabled.
        std::string params;
        for (int g : kGains)
            params += "," + std::to_string(g);
        Result r = Shell(HostEnv() + "ecasound -q -f:f32_le," + std::to_string(v.channels) +
                         ",44100 -i " + in + " -o " + out + " -elv2:" + v.uri + params + ",1");
        ASSERT_EQ(r.status, 0) << r.out;
        ExpectSameSound(ReadWav(out), Lv2Apply(dir, in, v.uri), input);
    }
}

TEST(Lv2HostApps, Lv2fileThroughEitherPlugInEqualsLv2apply) {
    TempDir dir;
    for (const Variant& v : kVariants) {
        const std::string tag = std::to_string(v.channels);
        const std::string in = dir.File("in" + tag + ".wav"),
                          out = dir.File("lv2file" + tag + ".wav");
        const Sound input = Noise(96000, v.channels, 0.5);
        WriteFloatWav(in, input);
        std::string params;
        for (int i = 0; i < kBandCount; i++)
            params +=
                " -p " + Symbol(i) + ":" + std::to_string(kGains[static_cast<std::size_t>(i)]);
        Result r = Shell(HostEnv() + "lv2file -i " + in + " -o " + out + params + " " + v.uri);
        ASSERT_EQ(r.status, 0) << r.out;
        ExpectSameSound(ReadWav(out), Lv2Apply(dir, in, v.uri), input);
    }
}

namespace {

// A JACK server of the test's own on the dummy driver, under a name no other runs by.
class DummyJack {
public:
    explicit DummyJack(int rate) : name_("eq-lv2-test-" + std::to_string(getpid())) {
        pid_ = fork();
        if (pid_ == 0) {
            setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
            const std::string r = std::to_string(rate);
            freopen("/dev/null", "w", stdout);
            execlp("jackd", "jackd", "--no-realtime", "-d", "dummy", "-r", r.c_str(), "-p", "256",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~DummyJack() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    DummyJack(const DummyJack&) = delete;
    DummyJack& operator=(const DummyJack&) = delete;

    // Waits (jack_wait) until the server takes clients.
    bool Ready() const { return pid_ > 0 && Shell(Env() + "jack_wait -w -t 20").status == 0; }
    std::string Env() const { return "JACK_DEFAULT_SERVER=" + name_ + " "; }

private:
    std::string name_;
    pid_t pid_ = -1;
};

// The values jalv's last "controls" command printed, symbol = value lines after it.
std::string LastControls(const std::string& out) {
    const std::size_t at = out.rfind("gain_31 = ");
    return at == std::string::npos ? "" : out.substr(at);
}

} // namespace

// libjack keeps its metadata in Berkeley DB, whose own lock order the thread sanitizer
// may report when jalv opens it under the sanitizer's runtime: theirs, not the plug-in's.
constexpr char kJackSuppressions[] = "deadlock:libdb-5.3.so\n";

// jalv runs either plug-in at the server's rate, takes a gain from its command line and
// one typed at its prompt, lists the presets and applies one.
TEST(Lv2HostApps, JalvRunsEitherPlugInWithControlsAndPresets) {
    DummyJack jack(48000);
    ASSERT_TRUE(jack.Ready());
    TempDir dir;
    std::string sanitizer;
    if (!std::string(EQ_LV2_HOST_PRELOAD).empty()) {
        WriteFileBytes(dir.File("tsan.supp"),
                       std::vector<unsigned char>(
                           kJackSuppressions, kJackSuppressions + sizeof kJackSuppressions - 1));
        sanitizer = "TSAN_OPTIONS=\"$TSAN_OPTIONS:suppressions=" + dir.File("tsan.supp") + "\" ";
    }
    for (const Variant& v : kVariants) {
        const std::string commands = std::string("controls\\npresets\\n") +
                                     "gain_4k = -30\\ncontrols\\n" + "preset " + kStereoUri +
                                     "#preset-bass\\ncontrols\\n";
        Result r = Shell("printf '" + commands + "' | " + jack.Env() + HostEnv() + sanitizer +
                         "timeout 60 jalv -c gain_31=50 " + v.uri);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Sample rate:  48000 Hz"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("gain_31 = 50.000000\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("gain_4k = -30.000000\n"), std::string::npos) << r.out;
        for (const char* preset : {"flat", "bass", "treble", "vocal", "loudness", "telephone"})
            EXPECT_NE(r.out.find(std::string("#preset-") + preset + " (" + preset + ")\n"),
                      std::string::npos)
                << preset << "\n"
                << r.out;
        // After the bass preset: its gains, the typed one gone.
        const std::string last = LastControls(r.out);
        for (const char* line :
             {"gain_31 = 60.000000\n", "gain_62 = 50.000000\n", "gain_125 = 35.000000\n",
              "gain_250 = 15.000000\n", "gain_4k = 0.000000\n", "enabled = 1.000000\n"})
            EXPECT_NE(last.find(line), std::string::npos) << line << "\n" << r.out;
    }
}
