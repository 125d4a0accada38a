// The filter bank with its twenty (band, channel) filters as the lanes of ten 2-lane
// double vectors, for every x86-64 processor. Each lane does what PlainKernel does for
// its filter, operation by operation in the same order and precision, so the output and
// the state are the same bit for bit. Avx2Kernel is the same kernel twice as wide.
//
// The buffer goes in blocks of up to kBlock frames, in three passes per block: scale
// the samples, run the recursion frame by frame (the only serial part), then sum the
// band outputs and write the samples, two frames per vector.

#include "Coefs.h"
#include "Kernels.h"

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

namespace {

// Lane 2i + c of the twenty is band i of channel c (0 left, 1 right); vector k holds
// band k, left then right.
constexpr int kLanes = 2 * kBandCount;
constexpr int kVectors = kLanes / 2;
constexpr int kBlock = 64; // frames; a multiple of 4

#define EQ_INLINE inline __attribute__((always_inline))

EQ_INLINE void Interleave(double* lanes, const float* left, const float* right) {
    for (int i = 0; i < kBandCount; i++) {
        lanes[2 * i] = left[i];
        lanes[2 * i + 1] = right[i];
    }
}

EQ_INLINE void Deinterleave(const double* lanes, float* left, float* right) {
    for (int i = 0; i < kBandCount; i++) {
        left[i] = static_cast<float>(lanes[2 * i]);
        right[i] = static_cast<float>(lanes[2 * i + 1]);
    }
}

// Rounds each lane to the nearest float and back: the value a float member would hold.
EQ_INLINE __m128d AsFloat(__m128d v) {
    return _mm_cvtps_pd(_mm_cvtpd_ps(v));
}

// Scales frames 0 to count - 1 of src: x[2j], x[2j + 1] = sL / 32767, sR / 32767 of
// frame j, and xf the same as floats. Whole groups of four are written.
EQ_INLINE void ScaleBlock(const char* src, int count, double* x, double* xf) {
    const __m128d scale = _mm_set1_pd(32767.0);
    for (int j = 0; j < count; j += 4) {
        __m128i raw;
        if (count - j >= 4) {
            raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * j));
        } else {
            alignas(16) char tail[16] = {};
            __builtin_memcpy(tail, src + 4 * j, 4 * static_cast<std::size_t>(count - j));
            raw = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
        }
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

// Sums the band outputs of frames 0 to count - 1 (out: twenty floats per frame, lane
// order) in band order as floats and writes them over the frames of dst as samples:
// times 32767, truncated toward zero, saturated to -32767..32767. Two frames at a
// time, in the lanes of one vector.
EQ_INLINE void SumBlock(const float* out, int count, char* dst) {
    const __m128d scale = _mm_set1_pd(32767.0);
    const __m128d high = _mm_set1_pd(32767.0);
    const __m128d low = _mm_set1_pd(-32767.0);
    for (int j = 0; j < count; j += 2) {
        const float* o = out + kLanes * j;
        __m128 sum = _mm_setzero_ps();
#pragma GCC unroll 10
        for (int k = 0; k < kVectors; k++) {
            // Band k of frames j and j + 1: (left, right, left, right).
            // 64-bit integer loads: defined on float storage, unlike a double load.
            __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(o + 2 * k));
            __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(o + kLanes + 2 * k));
            __m128 band = _mm_castsi128_ps(_mm_unpacklo_epi64(first, second));
            sum = k == 0 ? band : _mm_add_ps(sum, band);
        }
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

// Row i of coefs and gain factor i, widened to double, in lane order.
struct Coefficients {
    __m128d alpha[kVectors];
    __m128d beta[kVectors];
    __m128d gamma[kVectors];
    __m128d gain[kVectors];
};

// One frame: the band step of every lane with d[k] = x - x2 of its lanes, y1 and y2
// advanced in place; the twenty band outputs go to out in lane order.
EQ_INLINE void Step(const Coefficients& c, const __m128d* d, __m128d* y1, __m128d* y2, float* out) {
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d guard = _mm_set1_pd(1e-20);
#pragma GCC unroll 10
    for (int k = 0; k < kVectors; k++) {
        __m128d t = _mm_mul_pd(d[k], c.alpha[k]);
        t = _mm_sub_pd(t, _mm_mul_pd(c.beta[k], y2[k]));
        t = _mm_add_pd(t, _mm_mul_pd(c.gamma[k], y1[k]));
        __m128d y = _mm_mul_pd(two, t);
        __m128d band = AsFloat(y);
        y2[k] = y1[k];
        y1[k] = AsFloat(_mm_add_pd(y, guard));
        __m128 scaled = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(band, c.gain[k]), band));
        // The two floats of the low half, written as one 64-bit integer store.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * k), _mm_castps_si128(scaled));
    }
}

} // namespace

void Sse2Kernel(FilterBankState& p, char* buffer, int32_t frameCount) {
    if (frameCount <= 0)
        return;

    alignas(16) double lanes[6][kLanes];
    for (int i = 0; i < kBandCount; i++) {
        for (int c = 0; c < 2; c++) {
            lanes[0][2 * i + c] = coefs[i].alpha;
            lanes[1][2 * i + c] = coefs[i].beta;
            lanes[2][2 * i + c] = coefs[i].gamma;
            lanes[3][2 * i + c] = p.gainFactor[i];
        }
    }
    Interleave(lanes[4], p.y1Left, p.y1Right);
    Interleave(lanes[5], p.y2Left, p.y2Right);
    Coefficients c;
    __m128d y1[kVectors];
    __m128d y2[kVectors];
    for (int k = 0; k < kVectors; k++) {
        c.alpha[k] = _mm_load_pd(&lanes[0][2 * k]);
        c.beta[k] = _mm_load_pd(&lanes[1][2 * k]);
        c.gamma[k] = _mm_load_pd(&lanes[2][2 * k]);
        c.gain[k] = _mm_load_pd(&lanes[3][2 * k]);
        y1[k] = _mm_load_pd(&lanes[4][2 * k]);
        y2[k] = _mm_load_pd(&lanes[5][2 * k]);
    }
    // The first two frames use the stored x2 and x1 of each lane.
    alignas(16) double x1[kLanes];
    alignas(16) double x2[kLanes];
    Interleave(x1, p.x1Left, p.x1Right);
    Interleave(x2, p.x2Left, p.x2Right);

    // x: the block's scaled frames, two doubles each. xf: the same as floats, offset
    // by two frames, so that xf[2j] is x2 of frame j from the third frame on; the
    // first two entries carry the previous block's last two frames.
    alignas(16) double x[2 * kBlock];
    alignas(16) double xf[2 * kBlock + 4];
    for (int l = 0; l < 4; l++)
        xf[l] = 0.0;
    alignas(16) float out[kLanes * kBlock];

    for (int32_t start = 0; start < frameCount; start += kBlock) {
        const int count = frameCount - start < kBlock ? frameCount - start : kBlock;
        char* block = buffer + 4 * static_cast<std::size_t>(start);
        ScaleBlock(block, count, x, xf + 4);

        int j = 0;
        if (start == 0) {
            __m128d d[kVectors];
            __m128d x0 = _mm_load_pd(x);
            for (int k = 0; k < kVectors; k++)
                d[k] = _mm_sub_pd(x0, _mm_load_pd(&x2[2 * k]));
            Step(c, d, y1, y2, out);
            j = 1;
            if (count > 1) {
                __m128d xv = _mm_load_pd(x + 2);
                for (int k = 0; k < kVectors; k++)
                    d[k] = _mm_sub_pd(xv, _mm_load_pd(&x1[2 * k]));
                Step(c, d, y1, y2, out + kLanes);
                j = 2;
            }
        }
        for (; j < count; j++) {
            __m128d xv = _mm_load_pd(x + 2 * j);
            __m128d older = _mm_load_pd(xf + 2 * j);
            __m128d d = _mm_sub_pd(xv, older);
            const __m128d all[kVectors] = {d, d, d, d, d, d, d, d, d, d};
            Step(c, all, y1, y2, out + kLanes * j);
        }

        // A padding frame of the last pair is summed but not written; zeros keep it
        // an ordinary number.
        for (int pad = count; pad % 2; pad++)
            for (int l = 0; l < kLanes; l++)
                out[kLanes * pad + l] = 0.0f;
        SumBlock(out, count, block);

        for (int l = 0; l < 4; l++)
            xf[l] = xf[2 * count + l];
    }

    for (int k = 0; k < kVectors; k++) {
        _mm_store_pd(&lanes[4][2 * k], y1[k]);
        _mm_store_pd(&lanes[5][2 * k], y2[k]);
    }
    Deinterleave(lanes[4], p.y1Left, p.y1Right);
    Deinterleave(lanes[5], p.y2Left, p.y2Right);
    // xf[0..1]: the last frame but one, xf[2..3]: the last frame.
    for (int i = 0; i < kBandCount; i++) {
        if (frameCount > 1) {
            p.x2Left[i] = static_cast<float>(xf[0]);
            p.x2Right[i] = static_cast<float>(xf[1]);
        } else {
            p.x2Left[i] = p.x1Left[i];
            p.x2Right[i] = p.x1Right[i];
        }
        p.x1Left[i] = static_cast<float>(xf[2]);
        p.x1Right[i] = static_cast<float>(xf[3]);
    }
}
