// The rounding of a vector of doubles to the nearest floats on their bit patterns,
// shorter in a recursion's chain than the conversion there and back. Each kernel that
// uses it includes this file inside its own anonymous namespace, after its intrinsics
// headers, <cstdint> and BlockDriver.h (for EQ_INLINE), so that it is compiled with that
// kernel's instruction set alone.

// Each lane of v, a double that is 0 or whose magnitude is within the normal floats,
// rounded to the nearest float, ties to even: the 29 significand bits that a float lacks
// are dropped after adding 2^28 - 1 plus the lowest bit kept. A carry out of the
// significand moves the exponent up by one, which is the right result (the next power
// of two); the sign bit takes no part. Other values (subnormal floats, beyond the float
// range) would not be rounded as a float is: the caller rules them out.
template <class V> EQ_INLINE V RoundToFloat(V v) {
    // As a typedef: the attribute of an alias does not take a size that depends on V.
    typedef uint64_t Bits __attribute__((vector_size(sizeof(V)))); // NOLINT(modernize-use-using)
    const Bits bits = __builtin_bit_cast(Bits, v);
    const Bits up = bits + 0x0fffffff + ((bits >> 29) & 1);
    return __builtin_bit_cast(V, up & ~uint64_t{0x1fffffff});
}
