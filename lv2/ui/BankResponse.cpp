/*
 * Computes the bank's response curve in two stages. SetFrequencies stores each band's complex
 * response at each frequency, and MagnitudesDb weights and sums those stored values for the
 * current gains. A new frequency list therefore needs SetFrequencies first, while new gains need
 * only MagnitudesDb.
 */
#include "BankResponse.h"

#include "Coefs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Band i runs y[n] = 2 (alpha (x[n] - x[n-2]) - beta y[n-2] + gamma y[n-1]):
// H(z) = 2 alpha (1 - z^-2) / (1 - 2 gamma z^-1 + 2 beta z^-2).
std::complex<double> BankResponse::BandResponse(int band, double hz) {
    const Coef& c = coefs[band];
    double w = 2.0 * std::numbers::pi * hz / kDesignRate;
    // This is z^-1 on the unit circle: at a quarter of the design rate w is pi/2 and z1 is -i.
    std::complex<double> z1 = std::polar(1.0, -w);
    std::complex<double> z2 = z1 * z1;
    std::complex<double> num = 2.0 * static_cast<double>(c.alpha) * (1.0 - z2);
    std::complex<double> den =
        1.0 - 2.0 * static_cast<double>(c.gamma) * z1 + 2.0 * static_cast<double>(c.beta) * z2;
    return num / den;
}

void BankResponse::SetFrequencies(const std::vector<double>& hz) {
    bands_.assign(hz.size(), {});
    for (std::size_t k = 0; k < hz.size(); k++)
        for (int i = 0; i < kBandCount; i++)
            bands_[k][static_cast<std::size_t>(i)] = BandResponse(i, hz[k]);
}

void BankResponse::MagnitudesDb(const std::array<int, kBandCount>& gains, double levelDb,
                                std::vector<double>& out, double floorDb) const {
    out.resize(bands_.size());
    std::array<double, kBandCount> weight{};
    // Gain 0 weighs 1 and gain -50 weighs 0.5.
    for (std::size_t i = 0; i < weight.size(); i++)
        weight[i] = 1.0 + static_cast<double>(std::clamp(gains[i], kMinGain, kMaxGain)) / 100.0;
    for (std::size_t k = 0; k < bands_.size(); k++) {
        std::complex<double> sum = 0;
        // The sum is complex, so phase differences between bands count.
        for (std::size_t i = 0; i < weight.size(); i++)
            sum += weight[i] * bands_[k][i];
        double magnitude = std::abs(sum);
        // The logarithm of 0 is not finite, hence the separate case.
        out[k] =
            magnitude > 0 ? std::max(floorDb, 20.0 * std::log10(magnitude) + levelDb) : floorDb;
    }
}
