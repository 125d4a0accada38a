// Frame loops of the filter bank. Every kernel produces exactly the samples and leaves
// exactly the filter state of the plain one, for any input, gains and buffer split.
#ifndef KERNELS_H
#define KERNELS_H

#include "FilterBankState.h"

#include <cstdint>

// Runs frameCount whole frames of buffer in place with the bank's state and gain factors.
// A frameCount of 0 or less does nothing.
typedef void (*KernelFunc)(FilterBankState& bank, char* buffer, int32_t frameCount);

// The reference form: one frame at a time, one band step at a time, in the order the
// filter bank is defined in.
void PlainKernel(FilterBankState& bank, char* buffer, int32_t frameCount);

#if defined(__x86_64__)
// The twenty (band, channel) filters as lanes of double vectors: ten 2-lane SSE2
// registers, or five 4-lane AVX2 registers. Call each only where KernelEntry::supported
// says the processor has the instructions.
void Sse2Kernel(FilterBankState& bank, char* buffer, int32_t frameCount);
void Avx2Kernel(FilterBankState& bank, char* buffer, int32_t frameCount);
#endif

struct KernelEntry {
    const char* name;
    KernelFunc run;
    bool (*supported)(); // whether this processor can run it
};

// Every kernel of the build, the plain one first, then in order of preference.
extern const KernelEntry kKernels[];
extern const int kKernelCount;

// The most preferred kernel this processor supports. MyPlugin::Process uses the one
// chosen when the image is loaded.
const KernelEntry& BestKernel();

#endif
