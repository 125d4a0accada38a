// The rate kernels' loops (RateLoops.h) built for AVX-512: the second-order sections
// eight lanes of doubles to a register, the other loops as the AVX2 build runs them.
// Built with -mavx512f -mfma and no contraction, so that its output equals the plain
// build's bit for bit; RunRateBank calls it only on processors that have AVX-512F.

#include "RateLoops.h"

void RunRateBankAvx512(RateBank& rates, FilterBankState& bank, const FloatBuffers& io,
                       int32_t frameCount, const GainRamp* ramp) {
    RunRateLoops(rates, bank, io, frameCount, ramp);
}
