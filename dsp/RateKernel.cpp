// The filter bank at rates other than 44100 Hz (RateDesign.h): the bank's constants and
// state, the plain build of the loops (RateLoops.h), and the choice among the builds.

#include "RateKernel.h"

#include "RateLoops.h"

#include <cstring>

void RateBank::Set(const RateDesign& design) {
    kind = design.kind;
    delay = design.delay;
    a1 = design.a1;
    a2 = design.a2;
    for (int l = 0; l < kRateLanes; l++) {
        const int i = l % kBandCount;
        const Coef& row = coefs[i];
        twoAlpha[l] = 2.0 * static_cast<double>(row.alpha);
        twoGamma[l] = 2.0 * static_cast<double>(row.gamma);
        twoBeta[l] = 2.0 * static_cast<double>(row.beta);
        loopC1[l] = twoGamma[l] - twoBeta[l] * a2;
        loopInv[l] = 1.0 / (1.0 - twoGamma[l] * a2 + twoBeta[l] * a2 * a2);
        for (int k = 0; k < 5; k++) {
            b[k][l] = design.fitted[i].b[k];
            a[k][l] = design.fitted[i].a[k];
        }
        // Lane l of the sections is band l / 2 of channel l % 2; the feedback terms with
        // the signs the loop adds them with (exact: a negation rounds nothing).
        const Coef& rowOfLane = coefs[l / 2];
        const FittedBand& band = design.fitted[l / 2];
        const double rowTerms[5] = {2.0 * static_cast<double>(rowOfLane.alpha), 0.0, 0.0,
                                    2.0 * static_cast<double>(rowOfLane.gamma),
                                    -2.0 * static_cast<double>(rowOfLane.beta)};
        const double fitTerms[5] = {band.b[0], band.b[1], band.b[2], -band.a[1], -band.a[2]};
        for (int k = 0; k < 5; k++)
            q[k][l] = kind == RateKind::kTable ? rowTerms[k] : fitTerms[k];
    }
    Clear();
}

void RateBank::Clear() {
    position = 0;
    std::memset(yRing, 0, sizeof yRing);
    std::memset(sRing, 0, sizeof sRing);
    std::memset(ap, 0, sizeof ap);
    std::memset(xRing, 0, sizeof xRing);
    std::memset(xsRing, 0, sizeof xsRing);
    std::memset(xap, 0, sizeof xap);
    std::memset(x, 0, sizeof x);
    std::memset(y, 0, sizeof y);
    std::memset(qIn, 0, sizeof qIn);
    std::memset(qOut, 0, sizeof qOut);
}

void RunRateBankPlain(RateBank& rates, FilterBankState& bank, const FloatBuffers& io,
                      int32_t frameCount, const GainRamp* ramp) {
    RunRateLoops(rates, bank, io, frameCount, ramp);
}

RateBankFunc BestRateBank() {
#if defined(__x86_64__)
    // __builtin_cpu_init makes the check safe from static initializers as well; the AVX2
    // and AVX-512 checks include the operating system's support for their registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma"))
        return RunRateBankAvx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return RunRateBankAvx2;
#endif
    return RunRateBankPlain;
}

namespace {

// Chosen once, when the code is loaded.
const RateBankFunc gRateBank = BestRateBank();

} // namespace

void RunRateBank(RateBank& rates, FilterBankState& bank, const FloatBuffers& io, int32_t frameCount,
                 const GainRamp* ramp) {
    gRateBank(rates, bank, io, frameCount, ramp);
}
