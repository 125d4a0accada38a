// The filter bank with its twenty (band, channel) filters as the lanes of five 4-lane
// double vectors. Each lane does what PlainKernel does for its filter, operation by
// operation in the same order and precision, so the output and the state are the same
// bit for bit. Built with -mavx2 (and without fused multiply-adds): apart from
// Avx2Kernel itself, everything here has internal linkage, so that no AVX2 code can be
// picked by the linker for a function that runs on other processors.
//
// The buffer goes in blocks of up to kBlock frames, in three passes per block: scale
// the samples, run the recursion frame by frame (the only serial part), then sum the
// band outputs and write the samples, four frames per vector.

#include "Coefs.h"
#include "Kernels.h"

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

namespace {

// Lane 2i + c of the twenty is band i of channel c (0 left, 1 right); vector k holds
// lanes 4k to 4k + 3: bands 2k and 2k + 1, each left then right.
constexpr int kLanes = 2 * kBandCount;
constexpr int kVectors = kLanes / 4;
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
EQ_INLINE __m256d AsFloat(__m256d v) {
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
}

// Scales frames 0 to count - 1 of src: x[2j], x[2j + 1] = sL / 32767, sR / 32767 of
// frame j, and xf the same as floats. Whole groups of four are written.
EQ_INLINE void ScaleBlock(const char* src, int count, double* x, double* xf) {
    const __m256d scale = _mm256_set1_pd(32767.0);
    for (int j = 0; j < count; j += 4) {
        __m128i raw;
        if (count - j >= 4) {
            raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * j));
        } else {
            alignas(16) char tail[16] = {};
            __builtin_memcpy(tail, src + 4 * j, 4 * static_cast<std::size_t>(count - j));
            raw = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
        }
        __m256i samples = _mm256_cvtepi16_epi32(raw);
        __m256d a = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(samples)), scale);
        __m256d b = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(samples, 1)), scale);
        _mm256_store_pd(x + 2 * j, a);
        _mm256_store_pd(x + 2 * j + 4, b);
        _mm256_store_pd(xf + 2 * j, AsFloat(a));
        _mm256_store_pd(xf + 2 * j + 4, AsFloat(b));
    }
}

// Sums the band outputs of frames 0 to count - 1 (out: twenty floats per frame, lane
// order) in band order as floats and writes them over the frames of dst as samples:
// times 32767, truncated toward zero, saturated to -32767..32767. Four frames at a
// time, in the lanes of one vector.
EQ_INLINE void SumBlock(const float* out, int count, char* dst) {
    const __m256d scale = _mm256_set1_pd(32767.0);
    const __m256d high = _mm256_set1_pd(32767.0);
    const __m256d low = _mm256_set1_pd(-32767.0);
    // The low 16 bits of each 32-bit lane, as the plain form's byte writes take them.
    const __m128i low16 = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int j = 0; j < count; j += 4) {
        const float* o = out + kLanes * j;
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

// Row i of coefs and gain factor i, widened to double, in lane order.
struct Coefficients {
    __m256d alpha[kVectors];
    __m256d beta[kVectors];
    __m256d gamma[kVectors];
    __m256d gain[kVectors];
};

// One frame: the band step of every lane with d[k] = x - x2 of its lanes, y1 and y2
// advanced in place; the twenty band outputs go to out in lane order.
EQ_INLINE void Step(const Coefficients& c, const __m256d* d, __m256d* y1, __m256d* y2, float* out) {
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d guard = _mm256_set1_pd(1e-20);
#pragma GCC unroll 5
    for (int k = 0; k < kVectors; k++) {
        __m256d t = _mm256_mul_pd(d[k], c.alpha[k]);
        t = _mm256_sub_pd(t, _mm256_mul_pd(c.beta[k], y2[k]));
        t = _mm256_add_pd(t, _mm256_mul_pd(c.gamma[k], y1[k]));
        __m256d y = _mm256_mul_pd(two, t);
        __m256d band = AsFloat(y);
        y2[k] = y1[k];
        y1[k] = AsFloat(_mm256_add_pd(y, guard));
        _mm_store_ps(out + 4 * k,
                     _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(band, c.gain[k]), band)));
    }
}

} // namespace

void Avx2Kernel(FilterBankState& p, char* buffer, int32_t frameCount) {
    if (frameCount <= 0)
        return;

    alignas(32) double lanes[6][kLanes];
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
    __m256d y1[kVectors];
    __m256d y2[kVectors];
    for (int k = 0; k < kVectors; k++) {
        c.alpha[k] = _mm256_load_pd(&lanes[0][4 * k]);
        c.beta[k] = _mm256_load_pd(&lanes[1][4 * k]);
        c.gamma[k] = _mm256_load_pd(&lanes[2][4 * k]);
        c.gain[k] = _mm256_load_pd(&lanes[3][4 * k]);
        y1[k] = _mm256_load_pd(&lanes[4][4 * k]);
        y2[k] = _mm256_load_pd(&lanes[5][4 * k]);
    }
    // The first two frames use the stored x2 and x1 of each lane.
    alignas(32) double x1[kLanes];
    alignas(32) double x2[kLanes];
    Interleave(x1, p.x1Left, p.x1Right);
    Interleave(x2, p.x2Left, p.x2Right);

    // x: the block's scaled frames, two doubles each. xf: the same as floats, offset
    // by two frames, so that xf[2j] is x2 of frame j from the third frame on; the
    // first two entries carry the previous block's last two frames.
    alignas(32) double x[2 * kBlock];
    alignas(32) double xf[2 * kBlock + 4];
    for (int l = 0; l < 4; l++)
        xf[l] = 0.0;
    alignas(32) float out[kLanes * kBlock];

    for (int32_t start = 0; start < frameCount; start += kBlock) {
        const int count = frameCount - start < kBlock ? frameCount - start : kBlock;
        char* block = buffer + 4 * static_cast<std::size_t>(start);
        ScaleBlock(block, count, x, xf + 4);

        int j = 0;
        if (start == 0) {
            __m256d d[kVectors];
            __m256d x0 = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(x));
            for (int k = 0; k < kVectors; k++)
                d[k] = _mm256_sub_pd(x0, _mm256_load_pd(&x2[4 * k]));
            Step(c, d, y1, y2, out);
            j = 1;
            if (count > 1) {
                __m256d xv = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(x + 2));
                for (int k = 0; k < kVectors; k++)
                    d[k] = _mm256_sub_pd(xv, _mm256_load_pd(&x1[4 * k]));
                Step(c, d, y1, y2, out + kLanes);
                j = 2;
            }
        }
        for (; j < count; j++) {
            __m256d xv = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(x + 2 * j));
            __m256d older = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(xf + 2 * j));
            __m256d d = _mm256_sub_pd(xv, older);
            const __m256d all[kVectors] = {d, d, d, d, d};
            Step(c, all, y1, y2, out + kLanes * j);
        }

        // Padding frames of the last group of four are summed but not written; zeros
        // keep them ordinary numbers.
        for (int pad = count; pad % 4; pad++)
            for (int l = 0; l < kLanes; l++)
                out[kLanes * pad + l] = 0.0f;
        SumBlock(out, count, block);

        for (int l = 0; l < 4; l++)
            xf[l] = xf[2 * count + l];
    }

    for (int k = 0; k < kVectors; k++) {
        _mm256_store_pd(&lanes[4][4 * k], y1[k]);
        _mm256_store_pd(&lanes[5][4 * k], y2[k]);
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
