// Lane-wise forms of the fast approximations, on the compiler's vector types of
// four lanes (qv_f4) or eight (qv_f8). Each lane performs exactly the
// single-precision operations of the scalar routine in qv_fastmath.h, in the
// same order, so every lane's result is bit-identical to the scalar one
// whatever the width; only the integer steps that build masks are written
// differently (no per-lane variable shift, which SSE2 lacks).
// Every routine is forced inline: a caller compiled for a wider instruction set
// (the eight-lane glide path) then gets them in its own instructions, and no
// eight-lane value ever crosses a call (which would pass it differently with
// and without AVX; GCC notes that, and -Wno-psabi quiets the note). For the
// same reason they use __builtin_bit_cast, not std::bit_cast, which is a call
// when not optimising.
#pragma once

#include <cstdint>

#include "dsp/qv_fastmath.h"

typedef float qv_f4 __attribute__((vector_size(16)));
typedef uint32_t qv_u4 __attribute__((vector_size(16)));
typedef int32_t qv_i4 __attribute__((vector_size(16)));
typedef float qv_f8 __attribute__((vector_size(32)));
typedef uint32_t qv_u8 __attribute__((vector_size(32)));
typedef int32_t qv_i8 __attribute__((vector_size(32)));
// A float that may alias any vector of floats: a lane of one in memory.
typedef float qv_lane_float __attribute__((may_alias));

// The integer vectors of the same width as a float vector.
template <class V>
struct qv_lane_ints;
template <>
struct qv_lane_ints<qv_f4> {
    using u = qv_u4;
    using i = qv_i4;
};
template <>
struct qv_lane_ints<qv_f8> {
    using u = qv_u8;
    using i = qv_i8;
};
template <class V>
using qv_lane_u = typename qv_lane_ints<V>::u;
template <class V>
using qv_lane_i = typename qv_lane_ints<V>::i;
template <class V>
inline constexpr int32_t qv_lane_count = sizeof(V) / sizeof(float);

#define QV_LANES_INLINE [[gnu::always_inline]] inline

template <class V>
QV_LANES_INLINE V qv_lanes_all(float x)
{
    V v;
    for (int32_t k = 0; k < qv_lane_count<V>; ++k)
        v[k] = x;
    return v;
}
template <class V>
QV_LANES_INLINE qv_lane_u<V> qv_lanes_bits(V x)
{
    return __builtin_bit_cast(qv_lane_u<V>, x);
}
template <class V>
QV_LANES_INLINE V qv_lanes_float(qv_lane_u<V> u)
{
    return __builtin_bit_cast(V, u);
}

// Lanes of a where mask is set (all ones), of b elsewhere.
template <class U, class I>
QV_LANES_INLINE U qv_lanes_select_bits(I mask, U a, U b)
{
    const U m = __builtin_bit_cast(U, mask);
    return (a & m) | (b & ~m);
}
template <class V>
QV_LANES_INLINE V qv_lanes_select(qv_lane_i<V> mask, V a, V b)
{
    return qv_lanes_float<V>(qv_lanes_select_bits(mask, qv_lanes_bits(a), qv_lanes_bits(b)));
}

template <class V>
QV_LANES_INLINE qv_lane_i<V> qv_lanes_sign_set(V x)
{
    return __builtin_bit_cast(qv_lane_i<V>, qv_lanes_bits(x)) < 0;
}
template <class V>
QV_LANES_INLINE V qv_lanes_abs(V x)
{
    return qv_lanes_float<V>(qv_lanes_bits(x) & 0x7fffffffu);
}

template <class V>
QV_LANES_INLINE V qv_lanes_recip(V x)
{
    V y = qv_lanes_float<V>(0x7ef0e840u - qv_lanes_bits(x));
    y = (y + y) - (x * y) * y;
    y = (y + y) - (x * y) * y;
    return y;
}

template <class V>
QV_LANES_INLINE V qv_lanes_trunc(V x)
{
    using U = qv_lane_u<V>;
    using I = qv_lane_i<V>;
    const U bits = qv_lanes_bits(x);
    const I exponent = __builtin_bit_cast(I, (bits >> 23) & 0xffu);
    I shift = 150 - exponent;
    shift = __builtin_bit_cast(I, qv_lanes_select_bits(shift > 23, U{} + 23u, __builtin_bit_cast(U, shift)));
    shift = __builtin_bit_cast(I, qv_lanes_select_bits(shift < 0, U{}, __builtin_bit_cast(U, shift)));
    // 0xffffffff << shift, as the negated power of two 2^shift (exact for shift <= 23).
    const I power = __builtin_convertvector(qv_lanes_float<V>(__builtin_bit_cast(U, shift + 127) << 23), I);
    const U wholeMask = __builtin_bit_cast(U, -power);
    // Below 1 in magnitude only the sign survives: (0x80000000 >> 23) << 23.
    const U mask = qv_lanes_select_bits(exponent < 127, U{} + 0x80000000u, wholeMask);
    return qv_lanes_float<V>(bits & mask);
}

template <class V>
QV_LANES_INLINE V qv_lanes_floor(V x)
{
    const V t = qv_lanes_trunc(x);
    const V d = x - t;
    return qv_lanes_select(qv_lanes_sign_set(d) & qv_lanes_sign_set(x), t - 1.0f, t);
}

// The quarter-wave cubic of qv_sin_turns, from w = (u + u) - 1 on.
template <class V>
QV_LANES_INLINE V qv_lanes_sin_cubic(V w)
{
    V a = qv_lanes_abs(w);
    a = (a + a) - 1.0f;
    a = qv_lanes_abs(a);
    const V y = a * qv_from_bits(0xbfc90fdbu) + qv_from_bits(0x3fc90fdbu);
    return (y * qv_from_bits(0xbde2cb8fu) + qv_from_bits(0xbd6b0ce4u)) * (y * y) + y;
}

template <class V>
QV_LANES_INLINE V qv_lanes_sin_turns(V x)
{
    const V u = x - qv_lanes_floor(x);
    const V w = (u + u) - 1.0f;
    // +1 where w is negative, -1 elsewhere.
    const V sigma = qv_lanes_float<V>(0xbf800000u ^ (qv_lanes_bits(w) & 0x80000000u));
    return qv_lanes_sin_cubic(w) * sigma;
}

template <class V>
QV_LANES_INLINE V qv_lanes_cos_turns(V x)
{
    return qv_lanes_sin_turns(x + 0.25f);
}

template <class V>
QV_LANES_INLINE V qv_lanes_tan(V a)
{
    const V m = a * qv_from_bits(0x3e22f983u);
    return qv_lanes_sin_turns(m) * qv_lanes_recip(qv_lanes_cos_turns(m));
}

// qv_lanes_sin_turns for lanes from -0 to just below 0.5, the only ones the
// warp tangent meets: there the floor is +0 or -0, so the fraction of a turn
// is x itself (a -0 gives the same w as +0), and w is negative, so the sign
// factor is +1 and p * 1 is p (p is neither a NaN nor subnormal there).
template <class V>
QV_LANES_INLINE V qv_lanes_sin_turns_half(V u)
{
    return qv_lanes_sin_cubic((u + u) - 1.0f);
}

// qv_lanes_tan for angles from -0 to 1.5676547, where both turns arguments
// (at most 0.2495 and 0.4995) stay below half a turn.
template <class V>
QV_LANES_INLINE V qv_lanes_tan_quarter(V a)
{
    const V m = a * qv_from_bits(0x3e22f983u);
    return qv_lanes_sin_turns_half(m) * qv_lanes_recip(qv_lanes_sin_turns_half(m + 0.25f));
}
