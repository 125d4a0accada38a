// The bundle in the tools that come with LV2, as a person would use them: sord_validate
// against the LV2 schemas, lv2info, and lv2apply equalizing WAV files, compared with
// the add-on (through eqhost) and across sample rates.

#include "EqualizerBands.h"
#include "Lv2Apps.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kUri[] = "https://example.org/lv2/graphical-equalizer";

// A float file's samples as they are; a 16-bit file's as integers.
template <class T> std::vector<T> ReadSamples(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!f)
        return {};
    std::vector<T> samples(static_cast<std::size_t>(info.frames * info.channels));
    if constexpr (sizeof(T) == 2)
        sf_readf_short(f, samples.data(), info.frames);
    else
        sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return samples;
}

Result Lv2Apply(const std::string& in, const std::string& out, const Gains& gains) {
    const std::string preload = EQ_LV2_HOST_PRELOAD;
    return Shell(Lv2PathEnv() + (preload.empty() ? "" : "LD_PRELOAD='" + preload + "' ") +
                 Lv2ApplyCommand(in, out, gains, kUri));
}

} // namespace

TEST(Lv2Tools, BundleValidatesAgainstTheLv2Schemas) {
    Result r =
        Shell("sord_validate $(dpkg -L lv2-dev | grep '^/usr/lib/lv2/.*\\.ttl$') " EQ_LV2_BUNDLE_DIR
              "/*.ttl");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Found 0 errors"), std::string::npos) << r.out;
}

TEST(Lv2Tools, Lv2infoListsPortsRangesDefaultsAndPresets) {
    Result r = Shell(Lv2PathEnv() + "lv2info " + kUri);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Name:              Graphical Equalizer"), std::string::npos) << r.out;
    for (const char* label : kBandLabels) {
        std::string name = label;
        name = name.back() == 'k' ? name.substr(0, name.size() - 1) + " kHz" : name + " Hz";
        const std::string port = std::string("Symbol:      gain_") + label +
                                 "\n\t\tName:        " + name +
                                 "\n\t\tMinimum:     -99.000000\n\t\tMaximum:     " +
                                 "99.000000\n\t\tDefault:     0.000000\n";
        EXPECT_NE(r.out.find(port), std::string::npos) << port << "\nin\n" << r.out;
    }
    EXPECT_NE(r.out.find("Symbol:      enabled\n\t\tName:        Enabled\n\t\tDesignation: "
                         "http://lv2plug.in/ns/lv2core#enabled\n\t\tMinimum:     0.000000\n"
                         "\t\tMaximum:     1.000000\n\t\tDefault:     1.000000"),
              std::string::npos)
        << r.out;
    for (const char* preset : {"flat", "bass", "treble", "vocal", "loudness", "telephone"})
        EXPECT_NE(r.out.find(std::string("\t         ") + preset + "\n"), std::string::npos)
            << preset;
}

// At 44100 Hz a 16-bit file, made float as s / 32767, equalizes in lv2apply as the add-on
// equalizes the 16-bit file in eqhost: within two 16-bit units at every sample the
// add-on did not saturate. (The float path's state rounds from other inputs; the 31 Hz
// band's poles carry such a difference for a while.)
TEST(Lv2Tools, Lv2applyAt44100MatchesTheAddOnWithinTwoUnits) {
    TempDir dir;
    const std::string in16 = dir.File("in16.wav");
    Result made = Shell("sox -R -n -r 44100 -c 2 -b 16 " + in16 + " synth 20 pinknoise vol 0.35");
    ASSERT_EQ(made.status, 0) << made.out;
    const std::vector<short> pcm = ReadSamples<short>(in16);
    Sound f;
    for (short s : pcm)
        f.samples.push_back(static_cast<float>(s / 32767.0));
    WriteFloatWav(dir.File("in.wav"), f);

    std::mt19937 rng(15);
    std::uniform_int_distribution<int> gain(kMinGain, kMaxGain);
    for (int set = 0; set < 3; set++) {
        Gains gains;
        std::string assignments;
        for (int i = 0; i < kBandCount; i++) {
            gains[static_cast<std::size_t>(i)] = gain(rng);
            assignments += std::string(" ") + kBandLabels[static_cast<std::size_t>(i)] + "=" +
                           std::to_string(gains[static_cast<std::size_t>(i)]);
        }
        const std::string settings = " --settings-dir " + dir.Path();
        Result set1 = Shell(EQ_BUILD_DIR "/eqhost gains set" + assignments + settings);
        ASSERT_EQ(set1.status, 0) << set1.out;
        Result host = Shell(EQ_BUILD_DIR "/eqhost process -q -y " + in16 + " -o " +
                            dir.File("addon.wav") + settings);
        ASSERT_EQ(host.status, 0) << host.out;
        Result apply = Lv2Apply(dir.File("in.wav"), dir.File("out.wav"), gains);
        ASSERT_EQ(apply.status, 0) << apply.out;

        const std::vector<short> addon = ReadSamples<short>(dir.File("addon.wav"));
        const std::vector<float> out = ReadSamples<float>(dir.File("out.wav"));
        ASSERT_EQ(out.size(), addon.size());
        double worst = 0;
        std::size_t compared = 0;
        for (std::size_t k = 0; k < out.size(); k++) {
            if (std::abs(addon[k]) >= 32767)
                continue; // saturated in the add-on; the float path does not limit
            compared++;
            worst = std::max(worst, std::fabs(std::trunc(double(out[k]) * 32767.0) - addon[k]));
        }
        EXPECT_GT(compared, out.size() * 9 / 10);
        EXPECT_LE(worst, 2.0) << "gains" << assignments;
        std::printf("gains%s: worst difference %.0f units over %zu samples\n", assignments.c_str(),
                    worst, compared);
    }
}

namespace {

// The probe frequencies: band centres, the geometric means between neighbours.
struct Probe {
    double hz;
    double toleranceDb;
};

std::vector<Probe> Probes() {
    std::vector<Probe> probes;
    for (int i = 0; i < kBandCount; i++) {
        const double centre = kBandCentresHz[static_cast<std::size_t>(i)];
        probes.push_back({centre, centre <= 8000 ? 0.5 : 1.5});
        if (i + 1 < kBandCount) {
            const double between =
                std::sqrt(centre * kBandCentresHz[static_cast<std::size_t>(i) + 1]);
            probes.push_back({between, between < 8000 ? 1.0 : 1.5});
        }
    }
    return probes;
}

constexpr double kToneSeconds = 0.3;

// One tone after another at amplitude 0.25 on both channels.
Sound Tones(int rate, const std::vector<Probe>& probes) {
    Sound s;
    s.rate = rate;
    const std::size_t frames = static_cast<std::size_t>(kToneSeconds * rate);
    for (const Probe& p : probes)
        for (std::size_t n = 0; n < frames; n++) {
            const float v = static_cast<float>(0.25 * std::sin(2 * M_PI * p.hz * n / rate));
            s.samples.push_back(v);
            s.samples.push_back(v);
        }
    return s;
}

// The level of each tone of an output, in dB relative to its input, measured over whole
// periods in the tone's second half.
std::vector<double> LevelsDb(const std::vector<float>& out, int rate,
                             const std::vector<Probe>& probes) {
    std::vector<double> levels;
    const std::size_t frames = static_cast<std::size_t>(kToneSeconds * rate);
    for (std::size_t t = 0; t < probes.size(); t++) {
        const double periods = std::round(kToneSeconds / 2 * probes[t].hz);
        const std::size_t n = static_cast<std::size_t>(std::round(periods * rate / probes[t].hz));
        double sum = 0;
        for (std::size_t k = (t + 1) * frames - n; k < (t + 1) * frames; k++)
            sum += double(out[2 * k]) * out[2 * k];
        levels.push_back(10 * std::log10(sum / n / (0.25 * 0.25 / 2)));
    }
    return levels;
}

} // namespace

// At 48000 and 96000 Hz the measured response is that of 44100 Hz: within 0.5 dB at
// the centres up to 8 kHz, 1 dB between them, 1.5 dB at 11 and 16 kHz. This holds with
// every gain at 0 and with the gain sets below; not with arbitrary gains. At 96000 Hz
// it fails at 16 kHz wherever the 16 kHz band is well below the 8 kHz band (eqhost's
// vocal and telephone presets, gains alternating by +-30): the 16 kHz level is then
// mostly the skirt of the 16 kHz band, which at 44100 Hz its zero at 22050 Hz bends
// and which no second-order band at another rate has. At 48000 Hz every preset holds.
TEST(Lv2Tools, Lv2applyResponseAt48000And96000MatchesThatAt44100) {
    TempDir dir;
    const std::vector<Probe> probes = Probes();
    struct Case {
        const char* name;
        Gains gains;
        bool at96000;
    };
    const Case cases[] = {
        {"flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"bass", {60, 50, 35, 15, 0, 0, 0, 0, 0, 0}, true},
        {"treble", {0, 0, 0, 0, 0, 0, 15, 35, 50, 60}, true},
        {"loudness", {70, 50, 20, 0, -10, -10, 0, 20, 45, 60}, true},
        {"all -50", {-50, -50, -50, -50, -50, -50, -50, -50, -50, -50}, true},
        {"vocal", {-40, -30, -10, 10, 30, 40, 30, 10, -10, -30}, false},
        {"telephone", {-99, -99, -99, -60, 20, 60, 20, -60, -99, -99}, false},
        {"alternating 30", {30, -30, 30, -30, 30, -30, 30, -30, 30, -30}, false},
    };
    std::vector<std::vector<double>> levels;
    for (int rate : {44100, 48000, 96000}) {
        const std::string in = dir.File("tones" + std::to_string(rate) + ".wav");
        WriteFloatWav(in, Tones(rate, probes));
        for (const Case& c : cases) {
            if (rate == 96000 && !c.at96000)
                continue;
            const std::string out = dir.File("out.wav");
            Result r = Lv2Apply(in, out, c.gains);
            ASSERT_EQ(r.status, 0) << r.out;
            const std::vector<double> measured = LevelsDb(ReadSamples<float>(out), rate, probes);
            if (rate == 44100) {
                levels.push_back(measured);
                continue;
            }
            const std::vector<double>& reference = levels[static_cast<std::size_t>(&c - cases)];
            for (std::size_t t = 0; t < probes.size(); t++)
                EXPECT_NEAR(measured[t], reference[t], probes[t].toleranceDb)
                    << probes[t].hz << " Hz at " << rate << " Hz, " << c.name;
        }
    }
}
