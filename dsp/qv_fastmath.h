// Fast single-precision approximations: reciprocal, truncation, floor, sine and
// cosine in turns, tangent. No division, no table, no library call; every
// data-dependent choice is a selection. Their results, not the true functions',
// define the filter's coefficients, so each step is one float operation in the
// order written (the build keeps -ffp-contract=off and no fast-math).
#pragma once

#include <bit>
#include <cstdint>

inline float qv_from_bits(uint32_t u) { return std::bit_cast<float>(u); }
inline uint32_t qv_to_bits(float x) { return std::bit_cast<uint32_t>(x); }
inline bool qv_sign_set(float x) { return (qv_to_bits(x) >> 31) != 0; }
inline float qv_abs(float x) { return qv_from_bits(qv_to_bits(x) & 0x7fffffffu); }

// 1/x from an integer seed (within 5.9 %) and two Newton-Raphson steps
// (within about 1.22e-5). qv_fast_recip(1) is 0.9999879, not 1.
inline float qv_fast_recip(float x)
{
    float y = qv_from_bits(0x7ef0e840u - qv_to_bits(x));
    y = (y + y) - (x * y) * y;
    y = (y + y) - (x * y) * y;
    return y;
}

// Rounds toward zero by masking off the fraction bits below the binary point.
inline float qv_fast_trunc(float x)
{
    const uint32_t bits = qv_to_bits(x);
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xffu);
    int32_t shift = 150 - exponent;
    shift = shift > 23 ? 23 : shift;
    shift = shift < 0 ? 0 : shift;
    // Below 1 in magnitude only the sign survives.
    const uint32_t base = exponent < 127 ? 0x80000000u : 0xffffffffu;
    const uint32_t mask = (base >> shift) << shift;
    return qv_from_bits(bits & mask);
}

inline float qv_fast_floor(float x)
{
    const float t = qv_fast_trunc(x);
    const float d = x - t;
    return qv_sign_set(d) && qv_sign_set(x) ? t - 1.0f : t;
}

// sin(2*pi*x): folds the angle onto a quarter wave and evaluates a cubic that
// is 0 at 0 and 1 at pi/2 (off by up to about 0.011 in between).
inline float qv_sin_turns(float x)
{
    const float u = x - qv_fast_floor(x);
    const float w = (u + u) - 1.0f;
    const float sigma = qv_sign_set(w) ? 1.0f : -1.0f;
    float a = qv_abs(w);
    a = (a + a) - 1.0f;
    a = qv_abs(a);
    const float y = a * qv_from_bits(0xbfc90fdbu) + qv_from_bits(0x3fc90fdbu);
    const float p = (y * qv_from_bits(0xbde2cb8fu) + qv_from_bits(0xbd6b0ce4u)) * (y * y) + y;
    return p * sigma;
}

inline float qv_cos_turns(float x) { return qv_sin_turns(x + 0.25f); }

// tan(a) for a in radians, 0 to 1.5676547; relative error up to about 0.8 %.
inline float qv_fast_tan(float a)
{
    const float m = a * qv_from_bits(0x3e22f983u); // 1/(2*pi): radians to turns
    return qv_sin_turns(m) * qv_fast_recip(qv_cos_turns(m));
}
