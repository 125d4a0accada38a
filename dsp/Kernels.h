// Frame loops of the filter bank, over 16-bit frames (the add-on's) and over float
// buffers (the LV2 plug-in's). Every kernel produces exactly the samples and leaves
// exactly the filter state of the plain one of its kind, for any input, gains and
// buffer split.
#ifndef KERNELS_H
#define KERNELS_H

#include "Coefs.h"
#include "FilterBankState.h"
#include "GainRamp.h"

#include <cstdint>

// Runs frameCount whole frames of buffer in place with the bank's state and gain factors.
// A frameCount of 0 or less does nothing.
typedef void (*KernelFunc)(FilterBankState& bank, char* buffer, int32_t frameCount);

// The reference form: one frame at a time, one band step at a time, in the order the
// filter bank is defined in.
void PlainKernel(FilterBankState& bank, char* buffer, int32_t frameCount);

#if defined(__x86_64__)
// The twenty (band, channel) filters as lanes of double vectors: ten 2-lane SSE2
// registers, five 4-lane AVX2 registers, or three 8-lane AVX-512 registers. Call each
// only where KernelEntry::supported says the processor has the instructions.
void Sse2Kernel(FilterBankState& bank, char* buffer, int32_t frameCount);
void Avx2Kernel(FilterBankState& bank, char* buffer, int32_t frameCount);
void Avx512Kernel(FilterBankState& bank, char* buffer, int32_t frameCount);
#endif

// The float form's channels: frame f is inLeft[f], inRight[f] in, outLeft[f],
// outRight[f] out. An output may be the same buffer as its input (in place).
struct FloatBuffers {
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
};

// An input sample whose magnitude is above this, or that is not a number or infinite,
// is taken as 0: it reaches neither the output nor the filter state, so one bad
// sample cannot leave the filters unusable, and no finite sum can overflow.
constexpr float kFloatInputLimit = 1e30f;

// Runs frameCount frames with the bank's state and the coefficient rows coefs (one per
// band). The host's sample x is the scaled sample; the output is the band sum itself,
// neither scaled nor limited. Without a ramp the factors are the bank's gainFactor;
// with one, frame f uses RampFactor(*ramp, i, ramp->done + f + 1), and the caller keeps
// ramp->done + frameCount within kGainRampFrames. Each block of input is read before
// its output is written.
typedef void (*FloatKernelFunc)(FilterBankState& bank, const Coef* coefs, const FloatBuffers& io,
                                int32_t frameCount, const GainRamp* ramp);

void PlainFloatKernel(FilterBankState& bank, const Coef* coefs, const FloatBuffers& io,
                      int32_t frameCount, const GainRamp* ramp);
#if defined(__x86_64__)
void Sse2FloatKernel(FilterBankState& bank, const Coef* coefs, const FloatBuffers& io,
                     int32_t frameCount, const GainRamp* ramp);
void Avx2FloatKernel(FilterBankState& bank, const Coef* coefs, const FloatBuffers& io,
                     int32_t frameCount, const GainRamp* ramp);
#endif

struct KernelEntry {
    const char* name;
    KernelFunc run;
    FloatKernelFunc runFloat; // the same instructions over float buffers
    bool (*supported)();      // whether this processor can run it
};

// Every kernel of the build, the plain one first, then in order of preference.
extern const KernelEntry kKernels[];
extern const int kKernelCount;

// The most preferred kernel this processor supports. MyPlugin::Process uses the one
// chosen when the image is loaded, the LV2 plug-in the one chosen when it is loaded.
const KernelEntry& BestKernel();

#endif
