// Frame loops of the filter bank. Every kernel produces exactly the samples and leaves
// exactly the filter state of the plain one, for any input, gains and buffer split.
#ifndef KERNELS_H
#define KERNELS_H

#include <SupportDefs.h>

class MyPlugin;

// Runs frameCount whole frames of buffer in place with plugin's state and gain factors.
// A frameCount of 0 or less does nothing.
typedef void (*KernelFunc)(MyPlugin& plugin, char* buffer, int32 frameCount);

// The reference form: one frame at a time, one band step at a time, in the order the
// filter bank is defined in.
void PlainKernel(MyPlugin& plugin, char* buffer, int32 frameCount);

#if defined(__x86_64__)
// The twenty (band, channel) filters as lanes of double vectors: ten 2-lane SSE2
// registers, or five 4-lane AVX2 registers. Call each only where KernelEntry::supported
// says the processor has the instructions.
void Sse2Kernel(MyPlugin& plugin, char* buffer, int32 frameCount);
void Avx2Kernel(MyPlugin& plugin, char* buffer, int32 frameCount);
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
