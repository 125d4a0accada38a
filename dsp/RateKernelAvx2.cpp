// The rate kernels' loops (RateLoops.h) built for AVX2: four lanes of doubles to a
// register. Built with -mavx2 only (no -mfma), so that its output equals the plain
// build's bit for bit; RunRateBank calls it only on processors that have AVX2.

#include "RateLoops.h"

void RunRateBankAvx2(RateBank& rates, FilterBankState& bank, const FloatBuffers& io,
                     int32_t frameCount, const GainRamp* ramp) {
    RunRateLoops(rates, bank, io, frameCount, ramp);
}
