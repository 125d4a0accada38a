// The rate kernels' loops (RateLoops.h) built for AVX2: four lanes of doubles to a
// register, fused multiply-adds where the loops ask for them. Built with -mavx2 -mfma and
// no contraction, so that its output equals the plain build's bit for bit; RunRateBank
// calls it only on processors that have AVX2 and FMA.

#include "RateLoops.h"

void RunRateBankAvx2(RateBank& rates, FilterBankState& bank, const FloatBuffers& io,
                     int32_t frameCount, const GainRamp* ramp) {
    RunRateLoops(rates, bank, io, frameCount, ramp);
}
