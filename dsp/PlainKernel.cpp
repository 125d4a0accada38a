// The reference filter bank. Built without contraction into fused multiply-adds:
// the operation order below, in double precision, is what the output depends on.

#include "Coefs.h"
#include "Kernels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

constexpr float kScale = 32767.0f;
constexpr double kDenormalGuard = 1e-20;

inline int16_t ReadSample(const char* p) {
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8)));
}

inline void WriteSample(char* p, int32_t v) {
    p[0] = static_cast<char>(v & 0xff);
    p[1] = static_cast<char>((v >> 8) & 0xff);
}

// One step of band i's filter (coefficient row c) for one channel; returns the band's
// scaled output.
inline float BandStep(const Coef& c, int i, double x, float* x1, float* x2, float* y1, float* y2,
                      float gainFactor) {
    double y = 2.0 * (((x - x2[i]) * c.alpha - c.beta * static_cast<double>(y2[i])) +
                      c.gamma * static_cast<double>(y1[i]));
    float out = static_cast<float>(y);
    x2[i] = x1[i];
    x1[i] = static_cast<float>(x);
    y2[i] = y1[i];
    y1[i] = static_cast<float>(y + kDenormalGuard);
    return static_cast<float>(static_cast<double>(out) * gainFactor + out);
}

// Truncates toward zero and saturates to -32767..32767; compared in double first so
// that no out-of-range conversion happens.
inline int32_t ToSample(float sum) {
    double v = static_cast<double>(sum) * kScale;
    if (v >= 32768.0)
        return 32767;
    if (v <= -32768.0)
        return -32767;
    return static_cast<int32_t>(v);
}

// The host's float sample as the scaled sample, or 0 where it is out of bounds.
inline double Admit(float s) {
    return std::fabs(s) <= kFloatInputLimit ? static_cast<double>(s) : 0.0;
}

} // namespace

void PlainKernel(FilterBankState& p, char* buffer, int32_t frameCount) {
    for (int32_t f = 0; f < frameCount; f++) {
        char* frame = buffer + 4 * static_cast<std::size_t>(f);
        int16_t sL = ReadSample(frame);
        int16_t sR = ReadSample(frame + 2);
        double xL = sL / static_cast<double>(kScale);
        double xR = sR / static_cast<double>(kScale);

        float outL[kBandCount];
        float outR[kBandCount];
        for (int i = 0; i < kBandCount; i++) {
            outL[i] =
                BandStep(coefs[i], i, xL, p.x1Left, p.x2Left, p.y1Left, p.y2Left, p.gainFactor[i]);
            outR[i] = BandStep(coefs[i], i, xR, p.x1Right, p.x2Right, p.y1Right, p.y2Right,
                               p.gainFactor[i]);
        }
        float sumL = outL[0];
        float sumR = outR[0];
        for (int k = 1; k < kBandCount; k++) {
            sumL = sumL + outL[k];
            sumR = sumR + outR[k];
        }
        WriteSample(frame, ToSample(sumL));
        WriteSample(frame + 2, ToSample(sumR));
    }
}

void PlainFloatKernel(FilterBankState& p, const Coef* table, const FloatBuffers& io,
                      int32_t frameCount, const GainRamp* ramp) {
    for (int32_t f = 0; f < frameCount; f++) {
        double xL = Admit(io.inLeft[f]);
        double xR = Admit(io.inRight[f]);

        float outL[kBandCount];
        float outR[kBandCount];
        for (int i = 0; i < kBandCount; i++) {
            float factor = ramp ? RampFactor(*ramp, i, ramp->done + f + 1) : p.gainFactor[i];
            outL[i] = BandStep(table[i], i, xL, p.x1Left, p.x2Left, p.y1Left, p.y2Left, factor);
            outR[i] = BandStep(table[i], i, xR, p.x1Right, p.x2Right, p.y1Right, p.y2Right, factor);
        }
        float sumL = outL[0];
        float sumR = outR[0];
        for (int k = 1; k < kBandCount; k++) {
            sumL = sumL + outL[k];
            sumR = sumR + outR[k];
        }
        io.outLeft[f] = sumL;
        io.outRight[f] = sumR;
    }
}
