// Four-lane forms of the fast approximations, on the compiler's vector types.
// Each lane performs exactly the single-precision operations of the scalar
// routine in qv_fastmath.h, in the same order, so every lane's result is
// bit-identical to the scalar one; only the integer steps that build masks
// are written differently (no per-lane variable shift, which SSE2 lacks).
#pragma once

#include <bit>
#include <cstdint>

#include "qv_fastmath.h"

typedef float qv_f4 __attribute__((vector_size(16)));
typedef uint32_t qv_u4 __attribute__((vector_size(16)));
typedef int32_t qv_i4 __attribute__((vector_size(16)));

inline qv_f4 qv_f4_all(float x) { return qv_f4{x, x, x, x}; }
inline qv_u4 qv_bits4(qv_f4 x) { return std::bit_cast<qv_u4>(x); }
inline qv_f4 qv_float4(qv_u4 u) { return std::bit_cast<qv_f4>(u); }

// Lanes of a where mask is set (all ones), of b elsewhere.
inline qv_u4 qv_select4(qv_i4 mask, qv_u4 a, qv_u4 b)
{
    const qv_u4 m = std::bit_cast<qv_u4>(mask);
    return (a & m) | (b & ~m);
}
inline qv_f4 qv_select4(qv_i4 mask, qv_f4 a, qv_f4 b) { return qv_float4(qv_select4(mask, qv_bits4(a), qv_bits4(b))); }

inline qv_i4 qv_sign_set4(qv_f4 x) { return std::bit_cast<qv_i4>(qv_bits4(x)) < 0; }
inline qv_f4 qv_abs4(qv_f4 x) { return qv_float4(qv_bits4(x) & 0x7fffffffu); }

inline qv_f4 qv_fast_recip4(qv_f4 x)
{
    qv_f4 y = qv_float4(0x7ef0e840u - qv_bits4(x));
    y = (y + y) - (x * y) * y;
    y = (y + y) - (x * y) * y;
    return y;
}

inline qv_f4 qv_fast_trunc4(qv_f4 x)
{
    const qv_u4 bits = qv_bits4(x);
    const qv_i4 exponent = std::bit_cast<qv_i4>((bits >> 23) & 0xffu);
    qv_i4 shift = 150 - exponent;
    shift = std::bit_cast<qv_i4>(qv_select4(shift > 23, qv_u4{23, 23, 23, 23}, std::bit_cast<qv_u4>(shift)));
    shift = std::bit_cast<qv_i4>(qv_select4(shift < 0, qv_u4{0, 0, 0, 0}, std::bit_cast<qv_u4>(shift)));
    // 0xffffffff << shift, as the negated power of two 2^shift (exact for shift <= 23).
    const qv_i4 power = __builtin_convertvector(qv_float4(std::bit_cast<qv_u4>(shift + 127) << 23), qv_i4);
    const qv_u4 wholeMask = std::bit_cast<qv_u4>(-power);
    // Below 1 in magnitude only the sign survives: (0x80000000 >> 23) << 23.
    const qv_u4 mask = qv_select4(exponent < 127, qv_u4{0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u}, wholeMask);
    return qv_float4(bits & mask);
}

inline qv_f4 qv_fast_floor4(qv_f4 x)
{
    const qv_f4 t = qv_fast_trunc4(x);
    const qv_f4 d = x - t;
    return qv_select4(qv_sign_set4(d) & qv_sign_set4(x), t - 1.0f, t);
}

inline qv_f4 qv_sin_turns4(qv_f4 x)
{
    const qv_f4 u = x - qv_fast_floor4(x);
    const qv_f4 w = (u + u) - 1.0f;
    // +1 where w is negative, -1 elsewhere.
    const qv_f4 sigma = qv_float4(0xbf800000u ^ (qv_bits4(w) & 0x80000000u));
    qv_f4 a = qv_abs4(w);
    a = (a + a) - 1.0f;
    a = qv_abs4(a);
    const qv_f4 y = a * qv_f4_all(qv_from_bits(0xbfc90fdbu)) + qv_f4_all(qv_from_bits(0x3fc90fdbu));
    const qv_f4 p = (y * qv_f4_all(qv_from_bits(0xbde2cb8fu)) + qv_f4_all(qv_from_bits(0xbd6b0ce4u))) * (y * y) + y;
    return p * sigma;
}

inline qv_f4 qv_cos_turns4(qv_f4 x) { return qv_sin_turns4(x + 0.25f); }

inline qv_f4 qv_fast_tan4(qv_f4 a)
{
    const qv_f4 m = a * qv_f4_all(qv_from_bits(0x3e22f983u));
    return qv_sin_turns4(m) * qv_fast_recip4(qv_cos_turns4(m));
}

// qv_sin_turns4 for lanes from -0 to just below 0.5, the only ones the warp
// tangent meets: there the floor is +0 or -0, so the fraction of a turn is x
// itself (a -0 gives the same w as +0), and w is negative, so the sign factor
// is +1 and p * 1 is p (p is neither a NaN nor subnormal there).
inline qv_f4 qv_sin_turns_half4(qv_f4 u)
{
    const qv_f4 w = (u + u) - 1.0f;
    qv_f4 a = qv_abs4(w);
    a = (a + a) - 1.0f;
    a = qv_abs4(a);
    const qv_f4 y = a * qv_f4_all(qv_from_bits(0xbfc90fdbu)) + qv_f4_all(qv_from_bits(0x3fc90fdbu));
    return (y * qv_f4_all(qv_from_bits(0xbde2cb8fu)) + qv_f4_all(qv_from_bits(0xbd6b0ce4u))) * (y * y) + y;
}

// qv_fast_tan4 for angles from -0 to 1.5676547, where both turns arguments
// (at most 0.2495 and 0.4995) stay below half a turn.
inline qv_f4 qv_fast_tan_quarter4(qv_f4 a)
{
    const qv_f4 m = a * qv_f4_all(qv_from_bits(0x3e22f983u));
    return qv_sin_turns_half4(m) * qv_fast_recip4(qv_sin_turns_half4(m + 0.25f));
}
