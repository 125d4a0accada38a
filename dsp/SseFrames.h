// Loads of whole groups of four frames that stop at the end of a buffer, shared by the
// vector kernels. Each kernel includes this file inside its own anonymous namespace,
// after its intrinsics headers, so that these have internal linkage and are compiled
// with that kernel's instruction set (see BlockDriver.h). The including file has
// Kernels.h and BlockDriver.h included before it.

// Four frames of each channel, with the out-of-bounds samples set to 0: the magnitude
// compared (ordered, so a NaN fails) and the sample masked with the result.
EQ_INLINE __m128 Admit(__m128 v) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    return _mm_and_ps(v, _mm_cmple_ps(magnitude, _mm_set1_ps(kFloatInputLimit)));
}

// Frames j to j + 3 of src (16-bit stereo frames), zeros past frame count - 1.
EQ_INLINE __m128i LoadPcmQuad(const char* src, int j, int count) {
    if (count - j >= 4)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * j));
    alignas(16) char tail[16] = {};
    __builtin_memcpy(tail, src + 4 * j, 4 * static_cast<std::size_t>(count - j));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
}

// Samples j to j + 3 of a float channel, zeros past sample count - 1, admitted.
EQ_INLINE __m128 LoadFloatQuad(const float* channel, int j, int count) {
    if (count - j >= 4)
        return Admit(_mm_loadu_ps(channel + j));
    alignas(16) float tail[4] = {};
    __builtin_memcpy(tail, channel + j, sizeof(float) * static_cast<std::size_t>(count - j));
    return Admit(_mm_load_ps(tail));
}
