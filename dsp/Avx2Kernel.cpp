// The filter bank with its twenty (band, channel) filters as the lanes of five 4-lane
// double vectors. Each lane does what PlainKernel does for its filter, operation by
// operation in the same order and precision, so the output and the state are the same
// bit for bit. Built with -mavx2 (and without fused multiply-adds): apart from
// Avx2Kernel itself, everything here has internal linkage, so that no AVX2 code can be
// picked by the linker for a function that runs on other processors.

#include "Coefs.h"
#include "Kernels.h"

#include "../plugin/MyPlugin.h"

#include <immintrin.h>

namespace {

// Lane 2i + c of the twenty is band i of channel c (0 left, 1 right); vector k holds
// lanes 4k to 4k + 3: bands 2k and 2k + 1, each left then right.
constexpr int kVectors = 5;

#define EQ_INLINE inline __attribute__((always_inline))

EQ_INLINE void Interleave(double* lanes, const float* left, const float* right) {
    for (int i = 0; i < 10; i++) {
        lanes[2 * i] = left[i];
        lanes[2 * i + 1] = right[i];
    }
}

EQ_INLINE void Deinterleave(const double* lanes, float* left, float* right) {
    for (int i = 0; i < 10; i++) {
        left[i] = static_cast<float>(lanes[2 * i]);
        right[i] = static_cast<float>(lanes[2 * i + 1]);
    }
}

// Rounds each lane to the nearest float and back: the value a float member would hold.
EQ_INLINE __m256d AsFloat(__m256d v) {
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
}

// Both samples of a frame, scaled: {sL / 32767, sR / 32767}.
EQ_INLINE __m128d ReadFrame(const char* frame) {
    int32 word;
    __builtin_memcpy(&word, frame, 4);
    __m128i samples = _mm_cvtepi16_epi32(_mm_cvtsi32_si128(word));
    return _mm_div_pd(_mm_cvtepi32_pd(samples), _mm_set1_pd(32767.0));
}

// The two sums of a frame (lanes 0 and 1) as samples: truncated toward zero and
// saturated to -32767..32767. The bounds go first in min and max so that a NaN would
// reach the conversion as in the plain form.
EQ_INLINE void WriteFrame(char* frame, __m128 sums) {
    __m128d v = _mm_mul_pd(_mm_cvtps_pd(sums), _mm_set1_pd(32767.0));
    v = _mm_max_pd(_mm_set1_pd(-32767.0), _mm_min_pd(_mm_set1_pd(32767.0), v));
    __m128i words = _mm_shufflelo_epi16(_mm_cvttpd_epi32(v), _MM_SHUFFLE(3, 3, 2, 0));
    int32 word = _mm_cvtsi128_si32(words);
    __builtin_memcpy(frame, &word, 4);
}

struct Bank {
    __m256d alpha[kVectors];
    __m256d beta[kVectors];
    __m256d gamma[kVectors];
    __m256d gain[kVectors];
    __m256d y1[kVectors];
    __m256d y2[kVectors];

    // One frame: the band step of every lane with d[k] = x - x2 of its lanes, then the
    // ten band outputs of each channel summed in band order as floats.
    EQ_INLINE __m128 Step(const __m256d* d) {
        const __m256d two = _mm256_set1_pd(2.0);
        const __m256d guard = _mm256_set1_pd(1e-20);
        __m128 out[kVectors];
#pragma GCC unroll 5
        for (int k = 0; k < kVectors; k++) {
            __m256d t = _mm256_mul_pd(d[k], alpha[k]);
            t = _mm256_sub_pd(t, _mm256_mul_pd(beta[k], y2[k]));
            t = _mm256_add_pd(t, _mm256_mul_pd(gamma[k], y1[k]));
            __m256d y = _mm256_mul_pd(two, t);
            __m256d band = _mm256_cvtps_pd(_mm256_cvtpd_ps(y));
            y2[k] = y1[k];
            y1[k] = AsFloat(_mm256_add_pd(y, guard));
            out[k] = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(band, gain[k]), band));
        }
        __m128 sum = _mm_add_ps(out[0], _mm_movehl_ps(out[0], out[0]));
#pragma GCC unroll 4
        for (int k = 1; k < kVectors; k++) {
            sum = _mm_add_ps(sum, out[k]);
            sum = _mm_add_ps(sum, _mm_movehl_ps(out[k], out[k]));
        }
        return sum;
    }
};

EQ_INLINE __m256d Broadcast(__m128d pair) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(pair), pair, 1);
}

} // namespace

void Avx2Kernel(MyPlugin& p, char* buffer, int32 frameCount) {
    if (frameCount <= 0)
        return;

    alignas(32) double lanes[6][4 * kVectors];
    for (int i = 0; i < 10; i++) {
        for (int c = 0; c < 2; c++) {
            lanes[0][2 * i + c] = coefs[i].alpha;
            lanes[1][2 * i + c] = coefs[i].beta;
            lanes[2][2 * i + c] = coefs[i].gamma;
            lanes[3][2 * i + c] = p.gainFactor[i];
        }
    }
    Interleave(lanes[4], p.y1Left, p.y1Right);
    Interleave(lanes[5], p.y2Left, p.y2Right);
    Bank bank;
    for (int k = 0; k < kVectors; k++) {
        bank.alpha[k] = _mm256_load_pd(&lanes[0][4 * k]);
        bank.beta[k] = _mm256_load_pd(&lanes[1][4 * k]);
        bank.gamma[k] = _mm256_load_pd(&lanes[2][4 * k]);
        bank.gain[k] = _mm256_load_pd(&lanes[3][4 * k]);
        bank.y1[k] = _mm256_load_pd(&lanes[4][4 * k]);
        bank.y2[k] = _mm256_load_pd(&lanes[5][4 * k]);
    }

    // The first two frames use the stored x2 and x1 of each lane; from the third on,
    // x2 of every band is the channel's sample of two frames before, as float.
    alignas(32) double x1[4 * kVectors];
    alignas(32) double x2[4 * kVectors];
    Interleave(x1, p.x1Left, p.x1Right);
    Interleave(x2, p.x2Left, p.x2Right);

    __m256d d[kVectors];
    __m256d x = Broadcast(ReadFrame(buffer));
    for (int k = 0; k < kVectors; k++)
        d[k] = _mm256_sub_pd(x, _mm256_load_pd(&x2[4 * k]));
    WriteFrame(buffer, bank.Step(d));
    __m256d previous = AsFloat(x); // x1 of every band after the frame
    __m256d older = previous;      // x2 of every band after the frame, once uniform

    if (frameCount > 1) {
        x = Broadcast(ReadFrame(buffer + 4));
        for (int k = 0; k < kVectors; k++)
            d[k] = _mm256_sub_pd(x, _mm256_load_pd(&x1[4 * k]));
        WriteFrame(buffer + 4, bank.Step(d));
        previous = AsFloat(x);
    }

    for (int32 f = 2; f < frameCount; f++) {
        char* frame = buffer + 4 * static_cast<size_t>(f);
        x = Broadcast(ReadFrame(frame));
        __m256d diff = _mm256_sub_pd(x, older);
        for (int k = 0; k < kVectors; k++)
            d[k] = diff;
        WriteFrame(frame, bank.Step(d));
        older = previous;
        previous = AsFloat(x);
    }

    for (int k = 0; k < kVectors; k++) {
        _mm256_store_pd(&lanes[4][4 * k], bank.y1[k]);
        _mm256_store_pd(&lanes[5][4 * k], bank.y2[k]);
    }
    Deinterleave(lanes[4], p.y1Left, p.y1Right);
    Deinterleave(lanes[5], p.y2Left, p.y2Right);
    if (frameCount == 1) {
        for (int i = 0; i < 10; i++) {
            p.x2Left[i] = p.x1Left[i];
            p.x2Right[i] = p.x1Right[i];
        }
    } else {
        _mm256_store_pd(x2, older);
        for (int i = 0; i < 10; i++) {
            p.x2Left[i] = static_cast<float>(x2[0]);
            p.x2Right[i] = static_cast<float>(x2[1]);
        }
    }
    _mm256_store_pd(x1, previous);
    for (int i = 0; i < 10; i++) {
        p.x1Left[i] = static_cast<float>(x1[0]);
        p.x1Right[i] = static_cast<float>(x1[1]);
    }
}
