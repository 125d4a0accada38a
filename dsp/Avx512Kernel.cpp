// The filter bank with its twenty (band, channel) filters as the lanes of three 8-lane
// double vectors (the last four lanes padding). The block driver (BlockDriver.h) does
// the work; this file gives it the AVX-512 forms of its steps and a step of its own.
// Built with -mavx512f -mavx512vl -mavx512dq -mfma: apart from Avx512Kernel itself,
// everything here has internal linkage, so that no AVX-512 code can be picked by the
// linker for a function that runs on other processors.
//
// The step is an exact rewrite of the plain one, lane by lane:
//
//   plain:  y  = 2 * (RN(RN(RN(d * alpha) - RN(beta * y2)) + RN(gamma * y1)))
//   here:   y  = fma(2 gamma, y1, fnma(2 beta, y2, RN(d * 2 alpha)))
//
// where RN is rounding to the nearest double. beta, gamma, y1 and y2 are floats, so
// beta * y2 and gamma * y1 are exact in double (24 + 24 significant bits) and RN of them
// changes nothing: a fused multiply-add rounds the same sum once, as the plain form
// does. d * alpha is not exact (d is a double), so it stays a separate rounded product.
// Doubling is exact and commutes with RN as long as no intermediate overflows or is
// subnormal in double, and none is: a nonzero d is at least 2^-149 (x and x2 are both
// multiples of 2^-149: x a double of magnitude 0 or above 2^-16, x2 a float), alpha at least 2^-11,
// every float at least 2^-149, so every nonzero product and sum is far above 2^-1022; every value
// is at most a small multiple of 2^20 (below). So the doubled coefficients give exactly 2 times
// each intermediate, and y the same bits as the plain form. The band's output RN(band * gain +
// band) is one fused multiply-add for the same reason (band and gain are floats).
//
// The new y1 = float(y + 1e-20) is rounded to float on its bit pattern (RoundToFloat),
// which is shorter in the recursion's chain than the conversion there and back. That
// is exact where y + 1e-20 is 0 or a normal float: if it is not 0, it is at least
// 2^-120 (1e-20 lies in [2^-67, 2^-66), so where |y| < 2^-68 the sum is above 2^-68,
// and otherwise both terms are multiples of 2^-120 and so is their sum), and it stays far
// below the float range because the filters are stable and the kernel only runs from
// a state whose every value is finite and at most 2^20 in magnitude (StateInRange); any
// other state, as after an outside write, goes to the plain kernel. The band's own
// float(y) and the output's conversions use the conversion instructions, exact for any
// value. Buffers of up to four frames go to the plain or the AVX2 kernel, which are
// faster there.
//
// Where every gain factor g is short (ShortGains: |g| <= 1 and g a multiple of 2^-28, as
// every factor of a whole-percent gain but 0.01 and 0.03 is), the band's output is one
// fused multiply-add in float, band * g + band rounded once to float, without the
// widening to double and back. It is the same value: the plain form rounds the exact
// b * g + b (b = band, b * g being exact) first to double, then to float, and that sum
// is already a double. b * g + b is a multiple of ulp(b) * 2^-28 = 2^(e - 51) (e: b's
// exponent, b a multiple of 2^(e - 23)) and at most 2 |b| < 2^(e + 2) in magnitude, so
// it has at most 53 significant bits; and it is far inside the double range. Rounding it
// to double changes nothing, and the float fused multiply-add rounds the same exact value
// once to float, as the plain form's second rounding does.

#include "Coefs.h"
#include "Kernels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// GCC 12's AVX-512 intrinsics start many results from an undefined register, which
// its own flow analysis then reports as possibly uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace {

#include "BlockDriver.h"
#include "RoundToFloat.h"

// The largest magnitude of a state value or gain factor the fast step takes.
constexpr float kStateLimit = 1048576.0f; // 2^20

// The longest buffers that go to the plain kernel, and to the AVX2 one (measured).
constexpr int32_t kPlainFrames = 2;
constexpr int32_t kAvx2Frames = 4;

// kShortGains: the band outputs in float (the gain factors being short, see above).
template <bool kShortGains> struct Avx512Lanes {
    using V = __m512d;
    static constexpr int kWidth = 8;
    static constexpr int kStride = Stride<Avx512Lanes>;
    static constexpr bool kOwnStep = true;

    static EQ_INLINE V Set1(double v) { return _mm512_set1_pd(v); }
    static EQ_INLINE V Load(const double* p) { return _mm512_load_pd(p); }
    static EQ_INLINE void Store(double* p, V v) { _mm512_store_pd(p, v); }
    static EQ_INLINE V Add(V a, V b) { return _mm512_add_pd(a, b); }
    static EQ_INLINE V Sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static EQ_INLINE V Mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static EQ_INLINE V AsFloat(V v) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }
    static EQ_INLINE V Frame(const double* pair) {
        return _mm512_broadcast_f64x2(_mm_load_pd(pair));
    }
    static EQ_INLINE void StoreBands(float* out, V v) { _mm256_store_ps(out, _mm512_cvtpd_ps(v)); }

    // The doubled coefficients (exact: floats times 2).
    static EQ_INLINE V Coefficient(V v) { return _mm512_add_pd(v, v); }

    static EQ_INLINE void StepLanes(V alpha2, V beta2, V gamma2, V gain, V d, V& y1, V& y2,
                                    float* out) {
        const V t = _mm512_fnmadd_pd(beta2, y2, _mm512_mul_pd(d, alpha2));
        const V y = _mm512_fmadd_pd(gamma2, y1, t);
        y2 = y1;
        y1 = RoundToFloat(_mm512_add_pd(y, _mm512_set1_pd(1e-20)));
        if constexpr (kShortGains) {
            // The gain lanes hold floats, so their conversion is exact (and out of the
            // frame loop, the gains being the same for every frame).
            const __m256 band = _mm512_cvtpd_ps(y);
            _mm256_store_ps(out, _mm256_fmadd_ps(band, _mm512_cvtpd_ps(gain), band));
        } else {
            const V band = AsFloat(y);
            StoreBands(out, _mm512_fmadd_pd(band, gain, band));
        }
    }

    // Frames j to j + 7 of src as 32-bit elements, zeros past frame count - 1 (the
    // masked load reads nothing there).
    static EQ_INLINE __m256i LoadFrames(const char* src, int j, int count) {
        const int n = count - j;
        if (n >= 8)
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * j));
        return _mm256_maskz_loadu_epi32(static_cast<__mmask8>((1u << n) - 1), src + 4 * j);
    }

    static EQ_INLINE void ScaleBlock(const char* src, int count, double* x, double* xf) {
        const __m512d scale = _mm512_set1_pd(32767.0);
        for (int j = 0; j < count; j += 8) {
            const __m512i samples = _mm512_cvtepi16_epi32(LoadFrames(src, j, count));
            const __m512d a =
                _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(samples)), scale);
            const __m512d b =
                _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(samples, 1)), scale);
            _mm512_store_pd(x + 2 * j, a);
            _mm512_store_pd(x + 2 * j + 8, b);
            _mm512_storeu_pd(xf + 2 * j, AsFloat(a));
            _mm512_storeu_pd(xf + 2 * j + 8, AsFloat(b));
        }
    }

    // Sixteen floats, and four, as integer loads: defined on float storage, unlike a
    // double load.
    static EQ_INLINE __m512d LoadPairs(const float* p) {
        return _mm512_castsi512_pd(_mm512_loadu_si512(p));
    }
    static EQ_INLINE __m128i LoadFour(const float* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }

    // Bands 0 to 9 of frames j to j + 7 (o: frame j's outputs), one vector per band of
    // the eight frames' (left, right) pairs as 64-bit elements, frame j first: rows of
    // eight pairs transposed for bands 0 to 7, then the last two pairs of each frame.
    static EQ_INLINE void Transpose(const float* o, __m512d (&band)[kBandCount]) {
        __m512d t[8];
        for (int f = 0; f < 8; f += 2) {
            const __m512d a = LoadPairs(o + kStride * f);
            const __m512d b = LoadPairs(o + kStride * (f + 1));
            t[f] = _mm512_unpacklo_pd(a, b);     // bands 0, 2, 4, 6 of frames f, f + 1
            t[f + 1] = _mm512_unpackhi_pd(a, b); // bands 1, 3, 5, 7
        }
        __m512d u[8];
        for (int h = 0; h < 8; h += 4) {
            for (int odd = 0; odd < 2; odd++) {
                // Bands 0 and 4 (or 1 and 5) of four frames, and bands 2 and 6 (3 and 7).
                u[h + odd] = _mm512_shuffle_f64x2(t[h + odd], t[h + 2 + odd], 0x88);
                u[h + 2 + odd] = _mm512_shuffle_f64x2(t[h + odd], t[h + 2 + odd], 0xdd);
            }
        }
        for (int q = 0; q < 4; q++) {
            const int low = q % 2 + 2 * (q / 2); // bands low and low + 4 of u[q], u[q + 4]
            band[low] = _mm512_shuffle_f64x2(u[q], u[q + 4], 0x88);
            band[low + 4] = _mm512_shuffle_f64x2(u[q], u[q + 4], 0xdd);
        }
        __m512d last[2];
        for (int g = 0; g < 2; g++) {
            // Floats 16 to 19 of frames 4g to 4g + 3.
            const float* p = o + kStride * 4 * g + 16;
            const __m256i first = _mm256_inserti128_si256(_mm256_castsi128_si256(LoadFour(p)),
                                                          LoadFour(p + kStride), 1);
            const __m256i second = _mm256_inserti128_si256(
                _mm256_castsi128_si256(LoadFour(p + 2 * kStride)), LoadFour(p + 3 * kStride), 1);
            last[g] =
                _mm512_castsi512_pd(_mm512_inserti64x4(_mm512_castsi256_si512(first), second, 1));
        }
        band[8] =
            _mm512_permutex2var_pd(last[0], _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), last[1]);
        band[9] =
            _mm512_permutex2var_pd(last[0], _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), last[1]);
    }

    static EQ_INLINE void SumBlock(const float* out, int count, char* dst) {
        const __m512d scale = _mm512_set1_pd(32767.0);
        const __m512d high = _mm512_set1_pd(32767.0);
        const __m512d low = _mm512_set1_pd(-32767.0);
        for (int j = 0; j < count; j += 8) {
            __m512d band[kBandCount];
            Transpose(out + kStride * j, band);
            // (left, right) of frames j to j + 7, summed in band order.
            __m512 sum = _mm512_castpd_ps(band[0]);
#pragma GCC unroll 9
            for (int i = 1; i < kBandCount; i++)
                sum = _mm512_add_ps(sum, _mm512_castpd_ps(band[i]));
            __m512d v03 = _mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(sum)), scale);
            __m512d v47 = _mm512_mul_pd(
                _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(sum), 1))),
                scale);
            // Bounds first in min and max, so that a NaN would reach the conversion as it
            // does in the plain form.
            v03 = _mm512_max_pd(low, _mm512_min_pd(high, v03));
            v47 = _mm512_max_pd(low, _mm512_min_pd(high, v47));
            const __m512i both = _mm512_inserti64x4(
                _mm512_castsi256_si512(_mm512_cvttpd_epi32(v03)), _mm512_cvttpd_epi32(v47), 1);
            // The low 16 bits of each 32-bit value, as the plain form's byte writes take them.
            const __m256i frames = _mm512_cvtepi32_epi16(both);
            const int n = count - j;
            if (n >= 8)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * j), frames);
            else
                _mm256_mask_storeu_epi32(dst + 4 * j, static_cast<__mmask8>((1u << n) - 1), frames);
        }
    }
};

// Whether every state value and gain factor is finite and within kStateLimit (a NaN
// fails the ordered comparison).
bool StateInRange(const FilterBankState& p) {
    const float* members[] = {p.x1Left,  p.x2Left,  p.y1Left,  p.y2Left,    p.x1Right,
                              p.x2Right, p.y1Right, p.y2Right, p.gainFactor};
    const __mmask16 bands = (1u << kBandCount) - 1;
    const __m512 limit = _mm512_set1_ps(kStateLimit);
    __mmask16 within = bands;
    for (const float* member : members) {
        const __m512 magnitude = _mm512_abs_ps(_mm512_maskz_loadu_ps(bands, member));
        within &= _mm512_mask_cmp_ps_mask(bands, magnitude, limit, _CMP_LE_OQ);
    }
    return within == bands;
}

// Whether every gain factor is short: at most 1 in magnitude and a multiple of 2^-28
// (scaled by 2^28, exact at these magnitudes, it is a whole number).
bool ShortGains(const FilterBankState& p) {
    for (float g : p.gainFactor) {
        const float scaled = g * 268435456.0f; // 2^28
        if (!(std::fabs(g) <= 1.0f) || scaled != std::trunc(scaled))
            return false;
    }
    return true;
}

} // namespace

void Avx512Kernel(FilterBankState& p, char* buffer, int32_t frameCount) {
    // The vector set-up and the groups of eight frames cost more than they save on
    // very short buffers: there the plain loop, then the AVX2 kernel is faster (both
    // give the same samples and state).
    if (frameCount <= kPlainFrames)
        PlainKernel(p, buffer, frameCount);
    else if (frameCount <= kAvx2Frames)
        Avx2Kernel(p, buffer, frameCount);
    else if (!StateInRange(p))
        PlainKernel(p, buffer, frameCount);
    else if (ShortGains(p))
        RunPcm<Avx512Lanes<true>>(p, buffer, frameCount);
    else
        RunPcm<Avx512Lanes<false>>(p, buffer, frameCount);
}
