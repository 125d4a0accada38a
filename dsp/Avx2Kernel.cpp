// The filter bank with its twenty (band, channel) filters as the lanes of five 4-lane
// double vectors. The block driver (BlockDriver.h) does the work; this file gives it the
// AVX2 forms of its steps. Built with -mavx2 (and without fused multiply-adds): apart
// from Avx2Kernel itself, everything here has internal linkage, so that no AVX2 code can
// be picked by the linker for a function that runs on other processors.
//
// The 16-bit kernel takes the AVX-512 kernel's exact rewrites of the step that need no
// fused multiply-add (Avx512Kernel.cpp proves them): the doubling folded into the
// coefficients, and the new y1 rounded to float on its bit pattern, on a state within
// the same bounds (StateInRange); any other state takes the step as the plain form
// writes it, as the float kernel always does.

#include "Coefs.h"
#include "Kernels.h"

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

namespace {

#include "BlockDriver.h"
#include "RoundToFloat.h"
#define EQ_VEC(op) _mm256_##op
#include "PackedDoubles.h"
#undef EQ_VEC

struct Avx2Lanes : PackedDoubles {
    static EQ_INLINE V Frame(const double* pair) {
        return _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(pair));
    }
    static EQ_INLINE void StoreBands(float* out, V v) { _mm_store_ps(out, _mm256_cvtpd_ps(v)); }

    static EQ_INLINE void ScaleBlock(const char* src, int count, double* x, double* xf) {
        const __m256d scale = _mm256_set1_pd(32767.0);
        for (int j = 0; j < count; j += 4) {
            const __m128i raw = LoadPcmQuad(src, j, count);
            __m256i samples = _mm256_cvtepi16_epi32(raw);
            __m256d a = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(samples)), scale);
            __m256d b =
                _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(samples, 1)), scale);
            _mm256_store_pd(x + 2 * j, a);
            _mm256_store_pd(x + 2 * j + 4, b);
            _mm256_store_pd(xf + 2 * j, AsFloat(a));
            _mm256_store_pd(xf + 2 * j + 4, AsFloat(b));
        }
    }

    static EQ_INLINE void ScaleFloatBlock(const float* left, const float* right, int count,
                                          double* x, double* xf) {
        for (int j = 0; j < count; j += 4) {
            const __m128 l = LoadFloatQuad(left, j, count);
            const __m128 r = LoadFloatQuad(right, j, count);
            __m256d a = _mm256_cvtps_pd(_mm_unpacklo_ps(l, r));
            __m256d b = _mm256_cvtps_pd(_mm_unpackhi_ps(l, r));
            _mm256_store_pd(x + 2 * j, a);
            _mm256_store_pd(x + 2 * j + 4, b);
            _mm256_store_pd(xf + 2 * j, a);
            _mm256_store_pd(xf + 2 * j + 4, b);
        }
    }

    // The band sums of frames j to j + 3, in band order, as (left, right) pairs of
    // frames j, j + 2 in the low half and j + 1, j + 3 in the high half.
    static EQ_INLINE __m256 SumQuad(const float* o) {
        __m256 sum = _mm256_setzero_ps();
#pragma GCC unroll 5
        for (int k = 0; k < kVectors; k++) {
            // Bands 2k and 2k + 1 of frames j and j + 1, and of frames j + 2 and j + 3.
            __m256d a = _mm256_castps_pd(
                _mm256_set_m128(_mm_load_ps(o + kLanes + 4 * k), _mm_load_ps(o + 4 * k)));
            __m256d b = _mm256_castps_pd(_mm256_set_m128(_mm_load_ps(o + 3 * kLanes + 4 * k),
                                                         _mm_load_ps(o + 2 * kLanes + 4 * k)));
            // One band's (left, right) pairs, frames in the order j, j + 2, j + 1, j + 3.
            __m256 even = _mm256_castpd_ps(_mm256_unpacklo_pd(a, b));
            __m256 odd = _mm256_castpd_ps(_mm256_unpackhi_pd(a, b));
            sum = k == 0 ? _mm256_add_ps(even, odd) : _mm256_add_ps(_mm256_add_ps(sum, even), odd);
        }
        return sum;
    }

    static EQ_INLINE void SumFloatBlock(const float* out, int count, float* left, float* right) {
        for (int j = 0; j < count; j += 4) {
            __m256 sum = SumQuad(out + kLanes * j);
            __m128 low = _mm256_castps256_ps128(sum);    // Lj Rj Lj+2 Rj+2
            __m128 high = _mm256_extractf128_ps(sum, 1); // Lj+1 Rj+1 Lj+3 Rj+3
            __m128 u = _mm_unpacklo_ps(low, high);       // Lj Lj+1 Rj Rj+1
            __m128 v = _mm_unpackhi_ps(low, high);       // Lj+2 Lj+3 Rj+2 Rj+3
            __m128 l = _mm_movelh_ps(u, v);
            __m128 r = _mm_movehl_ps(v, u);
            if (count - j >= 4) {
                _mm_storeu_ps(left + j, l);
                _mm_storeu_ps(right + j, r);
            } else {
                alignas(16) float tailL[4];
                alignas(16) float tailR[4];
                _mm_store_ps(tailL, l);
                _mm_store_ps(tailR, r);
                __builtin_memcpy(left + j, tailL,
                                 sizeof(float) * static_cast<std::size_t>(count - j));
                __builtin_memcpy(right + j, tailR,
                                 sizeof(float) * static_cast<std::size_t>(count - j));
            }
        }
    }

    static EQ_INLINE void SumBlock(const float* out, int count, char* dst) {
        const __m256d scale = _mm256_set1_pd(32767.0);
        const __m256d high = _mm256_set1_pd(32767.0);
        const __m256d low = _mm256_set1_pd(-32767.0);
        // The low 16 bits of each 32-bit lane, as the plain form's byte writes take them.
        const __m128i low16 =
            _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
        for (int j = 0; j < count; j += 4) {
            __m256 sum = SumQuad(out + kLanes * j);
            __m256d v02 = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(sum)), scale);
            __m256d v13 = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(sum, 1)), scale);
            // Bounds first in min and max, so that a NaN would reach the conversion as it
            // does in the plain form.
            v02 = _mm256_max_pd(low, _mm256_min_pd(high, v02));
            v13 = _mm256_max_pd(low, _mm256_min_pd(high, v13));
            __m128i i02 = _mm256_cvttpd_epi32(v02);
            __m128i i13 = _mm256_cvttpd_epi32(v13);
            __m128i f01 = _mm_shuffle_epi8(_mm_unpacklo_epi64(i02, i13), low16);
            __m128i f23 = _mm_shuffle_epi8(_mm_unpackhi_epi64(i02, i13), low16);
            __m128i frames = _mm_unpacklo_epi64(f01, f23);
            if (count - j >= 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * j), frames);
            } else {
                alignas(16) char tail[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(tail), frames);
                __builtin_memcpy(dst + 4 * j, tail, 4 * static_cast<std::size_t>(count - j));
            }
        }
    }
};

// The largest magnitude of a state value or gain factor the rewritten step takes.
constexpr float kStateLimit = 1048576.0f; // 2^20

// The 16-bit kernel's lanes on a state within bounds: the doubled coefficients (exact:
// floats times 2) and the step without its doubling, each intermediate exactly twice
// the plain form's.
struct Avx2PcmLanes : Avx2Lanes {
    static constexpr bool kOwnStep = true;
    static EQ_INLINE V Coefficient(V v) { return _mm256_add_pd(v, v); }
    static EQ_INLINE void StepLanes(V alpha2, V beta2, V gamma2, V gain, V d, V& y1, V& y2,
                                    float* out) {
        const V t = _mm256_sub_pd(_mm256_mul_pd(d, alpha2), _mm256_mul_pd(beta2, y2));
        const V y = _mm256_add_pd(t, _mm256_mul_pd(gamma2, y1));
        y2 = y1;
        y1 = RoundToFloat(_mm256_add_pd(y, _mm256_set1_pd(1e-20)));
        const V band = AsFloat(y);
        StoreBands(out, _mm256_add_pd(_mm256_mul_pd(band, gain), band));
    }
};

// Whether every state value and gain factor is finite and within kStateLimit (a NaN
// fails the ordered comparison).
bool StateInRange(const FilterBankState& p) {
    const float* members[] = {p.x1Left,  p.x2Left,  p.y1Left,  p.y2Left,    p.x1Right,
                              p.x2Right, p.y1Right, p.y2Right, p.gainFactor};
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 limit = _mm256_set1_ps(kStateLimit);
    __m256 within = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    for (const float* member : members) {
        // Bands 0 to 7, and bands 8 and 9 with zeros above them.
        const __m256 head = _mm256_loadu_ps(member);
        const __m256 tail = _mm256_castps128_ps256(
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(member + 8))));
        within =
            _mm256_and_ps(within, _mm256_cmp_ps(_mm256_and_ps(head, magnitude), limit, _CMP_LE_OQ));
        within =
            _mm256_and_ps(within, _mm256_cmp_ps(_mm256_and_ps(tail, magnitude), limit, _CMP_LE_OQ));
    }
    return _mm256_movemask_ps(within) == 0xff;
}

} // namespace

void Avx2Kernel(FilterBankState& p, char* buffer, int32_t frameCount) {
    if (StateInRange(p))
        RunPcm<Avx2PcmLanes>(p, buffer, frameCount);
    else
        RunPcm<Avx2Lanes>(p, buffer, frameCount);
}

void Avx2FloatKernel(FilterBankState& p, const Coef* table, const FloatBuffers& io,
                     int32_t frameCount, const GainRamp* ramp) {
    RunFloat<Avx2Lanes>(p, table, io, frameCount, ramp);
}
