// The table of kernels and the choice among them by what the processor has.

#include "Kernels.h"

namespace {

bool Always() {
    return true;
}

#if defined(__x86_64__)
// __builtin_cpu_init makes the checks safe also from static initializers, which may
// run before the compiler's own start-up code has probed the processor. The AVX2 check
// includes the operating system's support for the 256-bit registers.
bool HasSse2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// The AVX-512 entry's float form is the AVX2 one, so it needs both.
bool HasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
}
#endif

} // namespace

const KernelEntry kKernels[] = {
    {"plain", PlainKernel, PlainFloatKernel, Always},
#if defined(__x86_64__)
    {"sse2", Sse2Kernel, Sse2FloatKernel, HasSse2},
    {"avx2", Avx2Kernel, Avx2FloatKernel, HasAvx2},
    {"avx512", Avx512Kernel, Avx2FloatKernel, HasAvx512},
#endif
};

const int kKernelCount = sizeof kKernels / sizeof kKernels[0];

const KernelEntry& BestKernel() {
    for (int i = kKernelCount - 1; i > 0; i--)
        if (kKernels[i].supported())
            return kKernels[i];
    return kKernels[0];
}
