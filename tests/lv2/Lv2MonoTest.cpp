// The mono plug-in against the stereo one through lilv: its one channel comes out of it
// exactly as the stereo plug-in's left channel does, through ramps, the bypass fade,
// any run length and in place; it takes the rates the stereo one takes.

#include "EqualizerBands.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A mono instance: ports as graphical-equalizer-mono.ttl numbers them.
class MonoInstance {
public:
    MonoInstance(const Lv2World& world, double rate) : instance_(world.plugin(), rate) {
        if (!instance_.ok())
            return;
        for (uint32_t i = 2; i < instance_.Ports(); i++)
            instance_.ConnectControl(i);
        instance_.Activate();
    }

    bool ok() const { return instance_.ok(); }
    void Set(const std::string& symbol, float value) { instance_.Set(symbol, value); }
    void Run(const float* in, float* out, uint32_t frames) {
        instance_.Connect(0, const_cast<float*>(in));
        instance_.Connect(1, out);
        instance_.Run(frames);
    }
    LilvInstance* raw() const { return instance_.raw(); }

private:
    PluginInstance instance_;
};

// One host run: its length and what the host sets before it.
struct Step {
    uint32_t frames;
    int gainBand; // -1: no gain change
    float gain;
    float enabled;
};

} // namespace

TEST(Lv2Mono, TheOneChannelIsTheStereoLeftChannelThroughRampsBypassAndAnyRunLength) {
    Lv2World stereoWorld, monoWorld(kMonoPluginUri);
    const std::vector<std::string> symbols = GainSymbols();
    const Step steps[] = {
        {0, 0, 40, 1},    {1, -1, 0, 1},     {255, 3, -99, 1},  {256, -1, 0, 1},  {257, 9, 99, 1},
        {4096, 1, 55, 1}, {700, -1, 0, 0},   {1500, 5, -20, 0}, {3000, -1, 0, 0}, {333, 2, 70, 1},
        {5000, -1, 0, 1}, {1024, 0, -60, 1}, {10000, 7, 30, 1},
    };
    std::size_t total = 0;
    for (const Step& s : steps)
        total += s.frames;
    const Stereo in = StereoNoise(total, 0.4f, 31);

    for (bool inPlace : {false, true}) {
        for (double rate : {44100.0, 48000.0, 96000.0}) {
            Lv2Instance stereo(stereoWorld, rate);
            MonoInstance mono(monoWorld, rate);
            ASSERT_TRUE(stereo.ok());
            ASSERT_TRUE(mono.ok());
            Stereo expected(total);
            std::vector<float> got = in.left;
            std::vector<float> out(total);
            std::size_t at = 0;
            for (const Step& s : steps) {
                if (s.gainBand >= 0) {
                    stereo.Set(symbols[static_cast<std::size_t>(s.gainBand)], s.gain);
                    mono.Set(symbols[static_cast<std::size_t>(s.gainBand)], s.gain);
                }
                stereo.Set("enabled", s.enabled);
                mono.Set("enabled", s.enabled);
                stereo.Run(&in.left[at], &in.right[at], &expected.left[at], &expected.right[at],
                           s.frames);
                if (inPlace)
                    mono.Run(&got[at], &got[at], s.frames);
                else
                    mono.Run(&in.left[at], &out[at], s.frames);
                at += s.frames;
            }
            const std::vector<float>& result = inPlace ? got : out;
            EXPECT_EQ(std::memcmp(result.data(), expected.left.data(), sizeof(float) * total), 0)
                << rate << " Hz" << (inPlace ? ", in place" : "");
            EXPECT_NE(result, in.left); // equalized, not passed through
        }
    }
}

TEST(Lv2Mono, TakesTheRatesTheStereoPlugInTakesAndRunsUnconnectedWithoutHarm) {
    Lv2World stereoWorld, monoWorld(kMonoPluginUri);
    for (double rate :
         {1.0, 8000.0, 16000.0, 22050.0, 44100.0, 192000.0, 384000.0, 768000.0, 1e9}) {
        Lv2Instance stereo(stereoWorld, rate);
        MonoInstance mono(monoWorld, rate);
        EXPECT_EQ(mono.ok(), stereo.ok()) << rate << " Hz";
        if (mono.ok())
            lilv_instance_run(mono.raw(), 512); // no audio connected: nothing to do
    }
}
