// The builds of the float loops against their plain reference: at a rate taken from the
// input (every design kind), over blocks of any size, with gains set and ramped in
// between and input samples of any bits, the processor's best build run on each block
// split in two at a point taken from the input gives the output the plain build gives
// on the whole block, bit for bit, and leaves the same state.
//
// Input: a rate selector, then a sequence of blocks, each its fields; past the input's
// end every field is 0.

#include "FuzzInput.h"
#include "FuzzSupport.h"

#include "RateKernel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

const char* const kFuzzTarget = "rate_builds";

namespace {

constexpr int32_t kMaxBlock = 2048;
constexpr int32_t kFrameBudget = 8192; // frames run per input, for speed

double NextRate(FuzzInput& in) {
    static const double kRates[] = {44100, 48000, 44800,  22050,  8000,  32000,
                                    96000, 88200, 192000, 768000, 48999, 11025};
    const uint8_t pick = in.U8();
    if (pick < 2 * std::size(kRates))
        return kRates[pick % std::size(kRates)];
    return 8000.0 + static_cast<double>(in.U32() % 760001u);
}

float Sample(FuzzInput& in) {
    const uint8_t kind = in.U8();
    if (kind < 64) { // any bits: NaN, infinities, huge and subnormal values too
        const uint32_t bits = in.U32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A value of full scale down to far below it.
    const auto level = static_cast<float>(static_cast<int16_t>(in.U16())) / 32768.0f;
    return kind < 128 ? level : kind < 192 ? level * 1e-6f : 0.0f;
}

struct Run {
    std::unique_ptr<RateBank> rates = std::make_unique<RateBank>();
    FilterBankState bank{};
    GainRamp ramp{};
    bool ramping = false;
};

void Block(RateBankFunc func, Run& run, const float* left, const float* right, float* outLeft,
           float* outRight, int32_t count) {
    const FloatBuffers io{left, right, outLeft, outRight};
    func(*run.rates, run.bank, io, count, run.ramping ? &run.ramp : nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    RateDesign design;
    if (!DesignForRate(NextRate(in), design))
        return 0;
    Run plain;
    Run best;
    plain.rates->Set(design);
    best.rates->Set(design);
    const RateBankFunc bestBuild = BestRateBank();
    std::vector<float> left(kMaxBlock), right(kMaxBlock);
    std::vector<float> plainLeft(kMaxBlock), plainRight(kMaxBlock);
    std::vector<float> bestLeft(kMaxBlock), bestRight(kMaxBlock);
    int32_t budget = kFrameBudget;
    while (!in.Empty() && budget > 0) {
        const uint8_t op = in.U8();
        if (op & 1) {
            // New gains: at once, or by a ramp from the present factors.
            float to[kBandCount];
            for (float& factor : to)
                factor = static_cast<float>(static_cast<int>(in.U8() % 199) - 99) / 100.0f;
            for (Run* run : {&plain, &best}) {
                if (op & 2) {
                    for (int i = 0; i < kBandCount; i++)
                        run->ramp.from[i] = run->ramping ? RampFactor(run->ramp, i, run->ramp.done)
                                                         : run->bank.gainFactor[i];
                    std::memcpy(run->ramp.to, to, sizeof to);
                    run->ramp.done = 0;
                    run->ramping = true;
                } else {
                    std::memcpy(run->bank.gainFactor, to, sizeof to);
                    run->ramping = false;
                }
            }
        }
        int32_t count = static_cast<int32_t>(in.U16() % (kMaxBlock + 1));
        if (plain.ramping)
            count = std::min(count, kGainRampFrames - plain.ramp.done);
        count = std::min(count, budget);
        const int32_t split = count > 0 ? static_cast<int32_t>(in.U16() % (count + 1)) : 0;
        for (int32_t f = 0; f < count; f++) {
            left[static_cast<size_t>(f)] = Sample(in);
            right[static_cast<size_t>(f)] = Sample(in);
        }
        Block(RunRateBankPlain, plain, left.data(), right.data(), plainLeft.data(),
              plainRight.data(), count);
        Block(bestBuild, best, left.data(), right.data(), bestLeft.data(), bestRight.data(), split);
        if (best.ramping)
            best.ramp.done += split;
        Block(bestBuild, best, left.data() + split, right.data() + split, bestLeft.data() + split,
              bestRight.data() + split, count - split);
        if (best.ramping)
            best.ramp.done += count - split;
        if (plain.ramping)
            plain.ramp.done += count;
        for (Run* run : {&plain, &best})
            if (run->ramping && run->ramp.done == kGainRampFrames) {
                std::memcpy(run->bank.gainFactor, run->ramp.to, sizeof run->ramp.to);
                run->ramping = false;
            }
        const size_t bytes = sizeof(float) * static_cast<size_t>(count);
        Check(std::memcmp(plainLeft.data(), bestLeft.data(), bytes) == 0 &&
                  std::memcmp(plainRight.data(), bestRight.data(), bytes) == 0,
              "the best build's output differs from the plain build's");
        Check(std::memcmp(plain.rates.get(), best.rates.get(), sizeof(RateBank)) == 0,
              "the best build's state differs from the plain build's");
        budget -= std::max(count, int32_t{1});
    }
    return 0;
}
