// The LV2 plug-in as a host drives it, through its descriptor: instantiated at a rate
// taken from the input (common ones, the edges of the accepted range, anything), its
// ports connected, activated, then run with block sizes from 0 to 4096 frames, control
// values set in between (in and out of their ranges, fractions, NaN, infinities, any
// bits) and input samples of every kind (noise from silence to 120 dB over full scale,
// denormals, NaN, infinities and huge values at some places, any bits). Checks:
//   - instantiate() refuses exactly the rates outside 8000 to 768000 Hz;
//   - every block whose input is finite (any finite value) gives finite output, whatever
//     came before it: one bad block never poisons the ones after it;
//   - run() writes neither its control inputs nor, out of place, its input buffers;
//   - a second instance fed the same, but in place and with each block split in two
//     runs at a point taken from the input (no control change between them), gives the
//     same output bit for bit, up to the first block that is not finite (where the
//     plug-in may recover at the end of a run(), so at another frame in the two) and
//     again from the next activation on.
//
// Input: a rate selector, then a sequence of operations, each an opcode byte and its
// fields; past the input's end every field is 0.

#include "FuzzInput.h"
#include "FuzzSupport.h"

#include "Ports.h"

#include <lv2/core/lv2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

const char* const kFuzzTarget = "lv2_run";

namespace {

// The ten gains and the bypass, connected in port order from kFirstGain on.
constexpr uint32_t kControls = kEnabled - kFirstGain + 1;

constexpr uint32_t kMaxBlock = 4096;
constexpr uint32_t kFrameBudget = 4096; // frames run per input, for speed

float Bits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double NextRate(FuzzInput& in) {
    static const double kRates[] = {44100,  48000,  22050,    192000,   32000,  88200,   96000,
                                    176400, 7999.9, 8000,     768000.1, 768000, 0,       -44100,
                                    1e300,  NAN,    INFINITY, 384000,   11025,  44100.5, 88200};
    const uint8_t pick = in.U8();
    if (pick < 2 * std::size(kRates))
        return kRates[pick % std::size(kRates)];
    return static_cast<double>(in.U32()) / 16.0; // 0 to about 268 MHz, fractions too
}

float NextControl(FuzzInput& in) {
    const uint8_t mode = in.U8();
    switch (mode % 9) {
    case 0:
        return static_cast<float>(static_cast<int>(in.U8() % 199) - 99); // in range
    case 1:
        return static_cast<float>(static_cast<int16_t>(in.U16())); // out of range too
    case 2:
        return static_cast<float>(in.U16()) / 256.0f - 128.0f; // fractions
    case 3:
        return std::numeric_limits<float>::quiet_NaN();
    case 4:
        return mode & 0x80 ? -INFINITY : INFINITY;
    case 5:
        return mode & 0x80 ? -1e30f : 1e30f;
    case 6:
        return static_cast<float>(mode >> 7); // 0 or 1, for the bypass above all
    case 7:
        return Bits(in.U32()); // any bits: signalling NaNs, denormals, -0
    default:
        return 0.0f;
    }
}

// Fills one channel; returns whether every sample is finite.
bool FillSamples(FuzzInput& in, float* out, uint32_t frames) {
    static const float kLevels[] = {1e-38f, 1e-20f, 1e-3f, 0.5f, 1.0f, 30.0f, 1e3f, 1e6f};
    const uint8_t mode = in.U8();
    std::minstd_rand random(in.U32());
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const float level = kLevels[(mode >> 3) % std::size(kLevels)];
    switch (mode % 6) {
    case 0: // 16-bit samples from the input, scaled as a host scales them
        for (uint32_t i = 0; i < frames; i++)
            out[i] = static_cast<float>(static_cast<int16_t>(in.U16())) / 32768.0f;
        break;
    case 1: // noise at any level
        for (uint32_t i = 0; i < frames; i++)
            out[i] = level * uniform(random);
        break;
    case 2: // denormals (and zeros) only
        for (uint32_t i = 0; i < frames; i++)
            out[i] = Bits(static_cast<uint32_t>(random()) & 0x807fffffu);
        break;
    case 3: { // noise with NaN, infinities or huge values at a few places
        static const float kBad[] = {NAN, INFINITY, -INFINITY, 3e38f, -1e30f, 1e7f};
        for (uint32_t i = 0; i < frames; i++)
            out[i] = level * uniform(random);
        for (uint8_t n = in.U8() % 4; n > 0 && frames > 0; n--)
            out[in.U16() % frames] = kBad[in.U8() % std::size(kBad)];
        break;
    }
    case 4: // any bits at all
        for (uint32_t i = 0; i < frames; i++)
            out[i] =
                Bits(static_cast<uint32_t>(random()) ^ (static_cast<uint32_t>(random()) << 16));
        break;
    default: // silence
        std::fill(out, out + frames, 0.0f);
        break;
    }
    for (uint32_t i = 0; i < frames; i++)
        if (!std::isfinite(out[i]))
            return false;
    return true;
}

// One instance with its own ports: separate input and output buffers, or one buffer per
// channel serving as both (in place).
class Instance {
public:
    Instance(const LV2_Descriptor* descriptor, LV2_Handle handle, bool inPlace)
        : descriptor_(descriptor), handle_(handle), inPlace_(inPlace) {
        for (uint32_t c = 0; c < kControls; c++)
            descriptor_->connect_port(handle_, kFirstGain + c, &controls[c]);
        Connect();
        if (descriptor_->activate)
            descriptor_->activate(handle_);
    }
    ~Instance() {
        if (descriptor_->deactivate)
            descriptor_->deactivate(handle_);
        descriptor_->cleanup(handle_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Runs the frames of `input` in the given pieces; returns the output.
    const std::array<std::vector<float>, 2>& Run(const std::array<std::vector<float>, 2>& input,
                                                 uint32_t frames, uint32_t split) {
        for (int c = 0; c < 2; c++) {
            std::copy(input[c].begin(), input[c].begin() + frames, in_[c].begin());
            if (!inPlace_)
                std::fill(out_[c].begin(), out_[c].end(), -7.0f); // what run() must overwrite
        }
        const std::array<float, kControls> before = controls;
        if (split == 0 || split >= frames) {
            descriptor_->run(handle_, frames);
        } else {
            descriptor_->run(handle_, split);
            Connect(split);
            descriptor_->run(handle_, frames - split);
            Connect();
        }
        Check(std::memcmp(before.data(), controls.data(), sizeof before) == 0,
              "run() wrote a control input");
        if (!inPlace_)
            for (int c = 0; c < 2; c++)
                Check(std::memcmp(in_[c].data(), input[c].data(), frames * sizeof(float)) == 0,
                      "run() wrote its input buffer");
        return inPlace_ ? in_ : out_;
    }

    void Reactivate() {
        if (descriptor_->deactivate)
            descriptor_->deactivate(handle_);
        if (descriptor_->activate)
            descriptor_->activate(handle_);
    }

    std::array<float, kControls> controls{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

private:
    void Connect(uint32_t offset = 0) {
        std::array<std::vector<float>, 2>& out = inPlace_ ? in_ : out_;
        descriptor_->connect_port(handle_, kInLeft, in_[0].data() + offset);
        descriptor_->connect_port(handle_, kInRight, in_[1].data() + offset);
        descriptor_->connect_port(handle_, kOutLeft, out[0].data() + offset);
        descriptor_->connect_port(handle_, kOutRight, out[1].data() + offset);
    }

    const LV2_Descriptor* descriptor_;
    LV2_Handle handle_;
    bool inPlace_;
    std::array<std::vector<float>, 2> in_{std::vector<float>(kMaxBlock),
                                          std::vector<float>(kMaxBlock)};
    std::array<std::vector<float>, 2> out_{std::vector<float>(kMaxBlock),
                                           std::vector<float>(kMaxBlock)};
};

uint32_t NextBlock(FuzzInput& in) {
    const uint8_t mode = in.U8();
    switch (mode % 4) {
    case 0:
        return mode >> 2; // 0 to 63
    case 1:
        return in.U8() + 1u;
    case 2:
        return 1u << (mode >> 5); // 1 to 128
    default:
        return in.U16() % (kMaxBlock + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const LV2_Descriptor* descriptor = lv2_descriptor(0);
    // The stereo plug-in; the mono one (index 1) runs the same code through a thin layer.
    Check(descriptor != nullptr && lv2_descriptor(1) != nullptr && lv2_descriptor(2) == nullptr,
          "not exactly two plug-ins");

    const double rate = NextRate(in);
    static const LV2_Feature* const kNoFeatures[] = {nullptr};
    LV2_Handle first = descriptor->instantiate(descriptor, rate, "/nonexistent/", kNoFeatures);
    const bool accepted = rate >= 8000 && rate <= 768000;
    Check((first != nullptr) == accepted, "instantiate() took a rate outside 8000..768000 Hz "
                                          "or refused one inside");
    if (!first)
        return 0;
    LV2_Handle second = descriptor->instantiate(descriptor, rate, "/nonexistent/", kNoFeatures);
    Check(second != nullptr, "a second instance was refused");

    Instance plain(descriptor, first, false);
    Instance inPlace(descriptor, second, true);
    std::array<std::vector<float>, 2> input{std::vector<float>(kMaxBlock),
                                            std::vector<float>(kMaxBlock)};
    uint32_t budget = kFrameBudget;
    bool comparable = true;
    while (!in.Empty() && budget > 0) {
        const uint8_t op = in.U8();
        switch (op % 4) {
        case 0: { // a control value, the same on both
            const uint32_t c = in.U8() % kControls;
            const float value = NextControl(in);
            plain.controls[c] = value;
            inPlace.controls[c] = value;
            break;
        }
        case 1: // deactivate and activate again
            if (op & 0x80) {
                plain.Reactivate();
                inPlace.Reactivate();
                comparable = true;
                break;
            }
            [[fallthrough]];
        default: { // a block
            const uint32_t frames = std::min(NextBlock(in), budget);
            budget -= frames;
            const uint32_t split = frames > 1 ? in.U16() % frames : 0;
            bool finite = true;
            for (std::vector<float>& channel : input)
                finite = FillSamples(in, channel.data(), frames) && finite;
            const auto& a = plain.Run(input, frames, 0);
            const auto& b = inPlace.Run(input, frames, split);
            comparable = comparable && finite;
            for (int c = 0; c < 2; c++) {
                Check(!comparable ||
                          std::memcmp(a[c].data(), b[c].data(), frames * sizeof(float)) == 0,
                      "in place and split, the output differs from the separate buffers'");
                if (finite)
                    for (uint32_t i = 0; i < frames; i++)
                        Check(std::isfinite(a[c][i]), "finite input gave output that is not");
            }
            break;
        }
        }
    }
    return 0;
}
