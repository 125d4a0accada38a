// The filter bank's magnitude response at a set of gains, for the UI's curve: each
// band's complex response at a list of frequencies is worked out once from the
// 44100 Hz coefficient rows, so that a change of gains costs only the weighted sums.
#ifndef LV2_UI_BANK_RESPONSE_H
#define LV2_UI_BANK_RESPONSE_H

#include "EqualizerBands.h"

#include <array>
#include <complex>
#include <vector>

class BankResponse {
public:
    static constexpr double kDesignRate = 44100.0;

    // The frequencies (Hz, below half the design rate) to answer at.
    void SetFrequencies(const std::vector<double>& hz);
    std::size_t Size() const { return bands_.size(); }

    // The response in dB at each frequency for band gains (-99..99, each band's share
    // scaled by 1 + gain/100) and an output level in dB; out holds Size() values. A
    // response of 0 reads as floorDb.
    void MagnitudesDb(const std::array<int, kBandCount>& gains, double levelDb,
                      std::vector<double>& out, double floorDb = -120.0) const;

    // One band's complex response at hz at the design rate.
    static std::complex<double> BandResponse(int band, double hz);

private:
    std::vector<std::array<std::complex<double>, kBandCount>> bands_;
};

#endif
