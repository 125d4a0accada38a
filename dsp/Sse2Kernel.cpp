// The filter bank with its twenty (band, channel) filters as the lanes of ten 2-lane
// double vectors, for every x86-64 processor. The block driver (BlockDriver.h) does the
// work; this file gives it the SSE2 forms of its steps. Avx2Kernel is the same kernel
// twice as wide.

#include "Coefs.h"
#include "Kernels.h"

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

namespace {

#include "BlockDriver.h"
#define EQ_VEC(op) _mm_##op
#include "PackedDoubles.h"
#undef EQ_VEC

struct Sse2Lanes : PackedDoubles {
    static EQ_INLINE V Frame(const double* pair) { return _mm_load_pd(pair); }
    // The two floats of the low half, written as one 64-bit integer store.
    static EQ_INLINE void StoreBands(float* out, V v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_cvtpd_ps(v)));
    }

    static EQ_INLINE void ScaleBlock(const char* src, int count, double* x, double* xf) {
        const __m128d scale = _mm_set1_pd(32767.0);
        for (int j = 0; j < count; j += 4) {
            const __m128i raw = LoadPcmQuad(src, j, count);
            // Sign-extended to 32 bits: each 16-bit sample moved to the top, shifted back.
            __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);
            __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16);
            __m128d v[4] = {_mm_cvtepi32_pd(lo), _mm_cvtepi32_pd(_mm_shuffle_epi32(lo, 0x4e)),
                            _mm_cvtepi32_pd(hi), _mm_cvtepi32_pd(_mm_shuffle_epi32(hi, 0x4e))};
            for (int f = 0; f < 4; f++) {
                __m128d scaled = _mm_div_pd(v[f], scale);
                _mm_store_pd(x + 2 * (j + f), scaled);
                _mm_store_pd(xf + 2 * (j + f), AsFloat(scaled));
            }
        }
    }

    static EQ_INLINE void ScaleFloatBlock(const float* left, const float* right, int count,
                                          double* x, double* xf) {
        for (int j = 0; j < count; j += 4) {
            const __m128 l = LoadFloatQuad(left, j, count);
            const __m128 r = LoadFloatQuad(right, j, count);
            // (left, right) of frames j, j + 1, then of frames j + 2, j + 3.
            __m128 first = _mm_unpacklo_ps(l, r);
            __m128 second = _mm_unpackhi_ps(l, r);
            __m128d v[4] = {_mm_cvtps_pd(first), _mm_cvtps_pd(_mm_movehl_ps(first, first)),
                            _mm_cvtps_pd(second), _mm_cvtps_pd(_mm_movehl_ps(second, second))};
            for (int f = 0; f < 4; f++) {
                _mm_store_pd(x + 2 * (j + f), v[f]);
                _mm_store_pd(xf + 2 * (j + f), v[f]);
            }
        }
    }

    // Band k of frames j and j + 1 summed in band order: (left, right, left, right).
    static EQ_INLINE __m128 SumPair(const float* o) {
        __m128 sum = _mm_setzero_ps();
#pragma GCC unroll 10
        for (int k = 0; k < kVectors; k++) {
            // 64-bit integer loads: defined on float storage, unlike a double load.
            __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(o + 2 * k));
            __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(o + kLanes + 2 * k));
            __m128 band = _mm_castsi128_ps(_mm_unpacklo_epi64(first, second));
            sum = k == 0 ? band : _mm_add_ps(sum, band);
        }
        return sum;
    }

    static EQ_INLINE void SumFloatBlock(const float* out, int count, float* left, float* right) {
        for (int j = 0; j < count; j += 2) {
            __m128 sum = SumPair(out + kLanes * j);
            __m128 l = _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(2, 0, 2, 0));
            __m128 r = _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(3, 1, 3, 1));
            if (count - j >= 2) {
                _mm_storel_pi(reinterpret_cast<__m64*>(left + j), l);
                _mm_storel_pi(reinterpret_cast<__m64*>(right + j), r);
            } else {
                _mm_store_ss(left + j, l);
                _mm_store_ss(right + j, r);
            }
        }
    }

    static EQ_INLINE void SumBlock(const float* out, int count, char* dst) {
        const __m128d scale = _mm_set1_pd(32767.0);
        const __m128d high = _mm_set1_pd(32767.0);
        const __m128d low = _mm_set1_pd(-32767.0);
        for (int j = 0; j < count; j += 2) {
            __m128 sum = SumPair(out + kLanes * j);
            __m128d v0 = _mm_mul_pd(_mm_cvtps_pd(sum), scale);
            __m128d v1 = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(sum, sum)), scale);
            // Bounds first in min and max, so that a NaN would reach the conversion as it
            // does in the plain form.
            v0 = _mm_max_pd(low, _mm_min_pd(high, v0));
            v1 = _mm_max_pd(low, _mm_min_pd(high, v1));
            __m128i both = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v0), _mm_cvttpd_epi32(v1));
            // The low 16 bits of each 32-bit lane, as the plain form's byte writes take
            // them: sign-extended from bit 15 first, so that packing never saturates.
            both = _mm_srai_epi32(_mm_slli_epi32(both, 16), 16);
            __m128i frames = _mm_packs_epi32(both, both);
            if (count - j >= 2)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * j), frames);
            else {
                int32_t word = _mm_cvtsi128_si32(frames);
                __builtin_memcpy(dst + 4 * j, &word, 4);
            }
        }
    }
};

} // namespace

EQ_KERNEL_ENTRY_POINTS(Sse2Kernel, Sse2FloatKernel, Sse2Lanes)
