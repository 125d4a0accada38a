/*
 * Equalizes the host's stereo buffers, moving gains, output level and bypass gradually. Run reads
 * the controls, starts a ramp where a target moved and passes the frames to RunFrames, which cuts
 * them where a gain ramp or fade ends; Filter then runs the bank, applies the level and mixes in
 * the dry signal. Progress is counted in frames in ramp_.done, levelDone_ and wet_, so a change
 * carries on across calls of any length.
 */
#include "Equalizer.h"

#include "RateDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

namespace {

constexpr float kGainDivisor = 100.0f;
constexpr float kMinLevelDb = -24.0f;
constexpr float kMaxLevelDb = 12.0f;

// A gain of 50 gives 0.5. Equal integers give identical floats, which lets Run compare factors
// with != to detect a change.
float FactorOf(int gain) {
    return static_cast<float>(gain) / kGainDivisor;
}

// 0 dB is exactly 1, so that the output at the default level is the band sum itself.
float LevelFactorOf(float db) {
    // -6 dB gives about 0.501 and 12 dB about 3.98.
    return db == 0.0f ? 1.0f : static_cast<float>(std::pow(10.0, db / 20.0));
}

} // namespace

Equalizer::Equalizer() {
    // Not a number compares unequal to everything, so the first number at each port is taken, even
    // 0.
    std::fill(std::begin(gainRead_), std::end(gainRead_), std::nanf(""));
}

Equalizer* Equalizer::Create(double sampleRate) {
    // The design is made before the instance, so that a refused rate allocates nothing.
    auto* design = new (std::nothrow) RateDesign;
    if (!design)
        return nullptr;
    Equalizer* eq = nullptr;
    // The design is deleted on every path below, so Set must not keep a pointer into it.
    if (DesignForRate(sampleRate, *design)) {
        eq = new (std::nothrow) Equalizer;
        if (eq)
            eq->rates_.Set(*design);
    }
    delete design;
    return eq;
}

// Only stores the pointer; the values are read during Run. Null is accepted: Run returns without
// audio buffers, and ReadControls skips a missing control. Unknown ports are ignored. The
// subtractions rely on left and right being adjacent port numbers.
void Equalizer::Connect(uint32_t port, void* data) {
    if (port == kInLeft || port == kInRight)
        in_[port - kInLeft] = static_cast<const float*>(data);
    else if (port == kOutLeft || port == kOutRight)
        out_[port - kOutLeft] = static_cast<float*>(data);
    else if (port >= kFirstGain && port < kFirstGain + kBandCount)
        gainPort_[port - kFirstGain] = static_cast<const float*>(data);
    else if (port == kEnabled)
        enabledPort_ = static_cast<const float*>(data);
    else if (port == kLevel)
        levelPort_ = static_cast<const float*>(data);
}

void Equalizer::ClearFilters() {
    rates_.Clear();
}

// A level ramp or fade under way is not reset here; the fresh_ branch of Run overwrites its state.
void Equalizer::Activate() {
    ClearFilters();
    fresh_ = true;
    ramping_ = false;
    idle_ = false;
}

void Equalizer::ReadControls() {
    for (int i = 0; i < kBandCount; i++) {
        // A value read before gives the gain it gave then: most calls change nothing.
        if (!gainPort_[i] || std::isnan(*gainPort_[i]) || *gainPort_[i] == gainRead_[i])
            continue;
        // The raw value is kept, not the clamped one, so a port resting outside the range also
        // matches next time.
        gainRead_[i] = *gainPort_[i];
        // Clamping comes before rounding, because lround has no defined result for an infinity.
        const float v =
            std::clamp(*gainPort_[i], static_cast<float>(kMinGain), static_cast<float>(kMaxGain));
        gains_[i] = static_cast<int>(std::lround(v));
    }
    if (enabledPort_ && !std::isnan(*enabledPort_))
        enabled_ = *enabledPort_ > 0.0f;
    if (levelPort_ && !std::isnan(*levelPort_))
        levelDb_ = std::clamp(*levelPort_, kMinLevelDb, kMaxLevelDb);
}

// bank_.gainFactor takes the new factors only when a ramp ends, so during one the factor is
// computed from the ramp.
float Equalizer::CurrentFactor(int i) const {
    return ramping_ ? RampFactor(ramp_, i, ramp_.done) : bank_.gainFactor[i];
}

void Equalizer::Run(uint32_t frameCount) {
    if (!in_[0] || !in_[1] || !out_[0] || !out_[1])
        return;
    ReadControls();
    if (fresh_) {
        fresh_ = false;
        for (int i = 0; i < kBandCount; i++)
            bank_.gainFactor[i] = FactorOf(gains_[i]);
        wet_ = enabled_ ? kFadeFrames : 0;
        level_ = LevelFactorOf(levelDb_);
        levelDone_ = kGainRampFrames;
    } else {
        const float level = LevelFactorOf(levelDb_);
        // While a ramp runs, its target is what counts; comparing with level_ would restart the
        // ramp on every call. A new ramp starts from level_, the factor already reached, so there
        // is no jump.
        if (level != (levelDone_ < kGainRampFrames ? levelTo_ : level_)) {
            levelFrom_ = level_;
            levelTo_ = level;
            levelDone_ = 0;
        }
        bool changed = false;
        for (int i = 0; i < kBandCount; i++)
            changed =
                changed || FactorOf(gains_[i]) != (ramping_ ? ramp_.to[i] : bank_.gainFactor[i]);
        if (changed) {
            for (int i = 0; i < kBandCount; i++) {
                // CurrentFactor still needs the old ramp's ends and progress, so from is set
                // before to, and ramp_.done is reset only after the loop.
                ramp_.from[i] = CurrentFactor(i);
                ramp_.to[i] = FactorOf(gains_[i]);
            }
            ramp_.done = 0;
            ramping_ = true;
        }
    }

    if (!OutputsOverlapOtherInputs(frameCount)) {
        RunFrames(frameCount);
        return;
    }
    // Writing an output would change an input not yet read: the input goes through the
    // plug-in's own buffer, a piece at a time.
    const float* in[2] = {in_[0], in_[1]};
    float* out[2] = {out_[0], out_[1]};
    for (uint32_t done = 0; done < frameCount;) {
        const uint32_t count = std::min<uint32_t>(frameCount - done, kDryFrames);
        // Both channels are copied before either output is written: with swapped buffers, the left
        // output is the right input.
        for (int c = 0; c < 2; c++) {
            std::memcpy(source_[c], in[c] + done, sizeof(float) * count);
            in_[c] = source_[c];
            out_[c] = out[c] + done;
        }
        RunFrames(count);
        done += count;
    }
    // The host's pointers are put back, or the next Run would take source_ as its input.
    for (int c = 0; c < 2; c++) {
        in_[c] = in[c];
        out_[c] = out[c];
    }
}

// Addresses are compared as integers, since ordering pointers into unrelated arrays is
// unspecified. The ranges are half open: buffers that merely touch, or hold no frames, do not
// overlap.
bool Equalizer::OutputsOverlapOtherInputs(uint32_t frameCount) const {
    const auto at = [](const float* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t bytes = sizeof(float) * frameCount;
    for (int o = 0; o < 2; o++)
        for (int i = 0; i < 2; i++) {
            const bool overlap =
                at(out_[o]) < at(in_[i]) + bytes && at(in_[i]) < at(out_[o]) + bytes;
            if (overlap && (o != i || at(out_[o]) != at(in_[i])))
                return true;
        }
    return false;
}

void Equalizer::RunFrames(uint32_t frameCount) {
    uint32_t offset = 0;
    while (offset < frameCount) {
        if (wet_ == 0 && !enabled_) {
            // Bypassed: the input as it is; the filters rest, and a ramp ends at once.
            for (int c = 0; c < 2; c++)
                if (out_[c] != in_[c])
                    std::memcpy(out_[c] + offset, in_[c] + offset,
                                sizeof(float) * (frameCount - offset));
            // The targets are taken over here because no frame passes through Filter to advance
            // the ramp.
            if (ramping_) {
                std::memcpy(bank_.gainFactor, ramp_.to, sizeof ramp_.to);
                ramping_ = false;
            }
            if (levelDone_ < kGainRampFrames) {
                level_ = levelTo_;
                levelDone_ = kGainRampFrames;
            }
            idle_ = true;
            return;
        }
        // The filters still hold signal from before the bypass. They are cleared while wet_ is 0,
        // just as the fade in begins.
        if (idle_) {
            ClearFilters();
            idle_ = false;
        }
        int32_t count = static_cast<int32_t>(std::min<uint32_t>(frameCount - offset, 1u << 30));
        if (ramping_)
            count = std::min(count, kGainRampFrames - ramp_.done);
        const bool fading = enabled_ ? wet_ < kFadeFrames : wet_ > 0;
        // Enabling with 2,000 frames to go and no gain ramp gives four pieces of 256 for the fade,
        // then one of 976. A level ramp needs no cut, as ApplyLevel handles its end itself.
        if (fading)
            count = std::min({count, kDryFrames, enabled_ ? kFadeFrames - wet_ : wet_});
        Filter(offset, count);
        offset += static_cast<uint32_t>(count);
    }
}

void Equalizer::Filter(uint32_t offset, int32_t count) {
    const bool fading = enabled_ ? wet_ < kFadeFrames : wet_ > 0;
    // The dry input is saved first, because the output may be the same memory and the filters
    // would overwrite it.
    if (fading)
        for (int c = 0; c < 2; c++)
            std::memcpy(dry_[c], in_[c] + offset, sizeof(float) * static_cast<size_t>(count));

    const FloatBuffers io{in_[0] + offset, in_[1] + offset, out_[0] + offset, out_[1] + offset};
    RunRateBank(rates_, bank_, io, count, ramping_ ? &ramp_ : nullptr);
    // The level is applied before the mix, so it scales only the equalized signal and the bypassed
    // one stays as it came in.
    ApplyLevel(offset, count);
    if (ramping_) {
        ramp_.done += count;
        if (ramp_.done == kGainRampFrames) {
            std::memcpy(bank_.gainFactor, ramp_.to, sizeof ramp_.to);
            ramping_ = false;
        }
    }

    if (!fading)
        return;
    // A linear fade, one step a frame; its ends give either signal exactly.
    const int step = enabled_ ? 1 : -1;
    for (int32_t f = 0; f < count; f++) {
        // Stepping first makes the fade in run from 1/1024 to 1024, where the output is left
        // untouched, and the fade out from 1023/1024 to 0, where it is exactly the input.
        wet_ += step;
        for (int c = 0; c < 2; c++) {
            float& out = out_[c][offset + static_cast<uint32_t>(f)];
            const float dry = dry_[c][f];
            if (wet_ == 0)
                out = dry;
            else if (wet_ < kFadeFrames) {
                const float w = static_cast<float>(wet_) * (1.0f / kFadeFrames);
                out = out * w + dry * (1.0f - w);
            }
        }
    }
}

void Equalizer::ApplyLevel(uint32_t offset, int32_t count) {
    int32_t f = 0;
    // A ramp from one factor to the other over kGainRampFrames frames, linear, evaluated
    // in double and rounded once, as the gains' ramp is.
    for (; f < count && levelDone_ < kGainRampFrames; f++) {
        levelDone_++;
        const double from = levelFrom_;
        const double fraction = levelDone_ * (1.0 / kGainRampFrames);
        level_ = static_cast<float>(from + (static_cast<double>(levelTo_) - from) * fraction);
        // Setting the target itself removes any rounding error, which the comparison in Run and
        // the test for 1 below depend on.
        if (levelDone_ == kGainRampFrames)
            level_ = levelTo_;
        for (int c = 0; c < 2; c++)
            out_[c][offset + static_cast<uint32_t>(f)] *= level_;
    }
    if (level_ == 1.0f)
        return;
    // Starts at f, since the frames before it already had their factor from the ramp.
    for (int c = 0; c < 2; c++)
        for (int32_t k = f; k < count; k++)
            out_[c][offset + static_cast<uint32_t>(k)] *= level_;
}
