// The steps on packed doubles that every vector kernel writes the same way, and the
// loads it shares (SseFrames.h). Each kernel includes this file inside its own anonymous
// namespace, after its intrinsics headers and BlockDriver.h, with EQ_VEC(op) defined to
// name its instruction set's intrinsic for op (_mm_##op for SSE2, _mm256_##op for AVX2):
// so these have internal linkage and are compiled with that kernel's instruction set
// alone. The kernel's lanes struct derives from PackedDoubles and adds the steps whose
// forms differ.

#include "SseFrames.h"

struct PackedDoubles {
    using V = decltype(EQ_VEC(setzero_pd)());
    static constexpr int kWidth = sizeof(V) / sizeof(double);
    static constexpr int kVectors = kLanes / kWidth;

    static EQ_INLINE V Set1(double v) { return EQ_VEC(set1_pd)(v); }
    static EQ_INLINE V Load(const double* p) { return EQ_VEC(load_pd)(p); }
    static EQ_INLINE void Store(double* p, V v) { EQ_VEC(store_pd)(p, v); }
    static EQ_INLINE V Add(V a, V b) { return EQ_VEC(add_pd)(a, b); }
    static EQ_INLINE V Sub(V a, V b) { return EQ_VEC(sub_pd)(a, b); }
    static EQ_INLINE V Mul(V a, V b) { return EQ_VEC(mul_pd)(a, b); }
    // Rounded to float and back, as the float form of a sample is.
    static EQ_INLINE V AsFloat(V v) { return EQ_VEC(cvtps_pd)(EQ_VEC(cvtpd_ps)(v)); }
};
