// First-order low-pass prewarped with the bilinear transform, with a cutoff and
// a warp frequency that glide toward their targets through a one-pole lag and
// snap onto them within 0.1 %; the high-pass is input minus low-pass.
// Every step is one float operation in the order written: the output is
// bit-identical on every platform and at every optimisation level, given the
// same flush-to-zero mode. x86-64's and arm64's differ in one case: a product
// that rounds up to FLT_MIN from less than half a unit below it, which x86-64
// keeps and arm64 flushes to zero (tests/float_mode_test.cpp shows it).
#pragma once

#include "dsp/qv_fastmath.h"

struct qv_lag {
    float rate_2pi;   // sample rate / (2 pi)
    float pole;       // fraction of the remaining distance kept per sample, [0, 1)
    float snap_sq;    // snap_ratio squared
    float corner_hz;  // glide corner frequency
    float snap_ratio; // relative snap threshold
};

struct qv_lp1_design {
    qv_lag lag;
    float cutoff_now;    // glided cutoff e
    float warp_now;      // glided warp frequency f
    float pi_over_rate;
    float warp_tan;      // t: fast tangent of the clamped warp angle
    float fwd_gain;      // q * f
    float fb_gain;       // q * t
    float inv_cutoff;    // fast 1/e
    float cutoff_goal;   // cutoff target c
    float warp_mix;      // 1: the warp follows the cutoff; 0: it stays at warp_fixed_hz
    float warp_fixed_hz; // w
};

struct qv_lp1_history {
    float lp_prev;        // previous low-pass output
    float hp_scaled_prev; // previous v: the high-pass output scaled by the cutoff
};

inline constexpr uint32_t qv_inv_2pi_bits = 0x3e22f983u;    // 0.15915494
inline constexpr uint32_t qv_no_glide_corner_bits = 0x4d17c830u; // 1e9 / (2 pi)
inline constexpr uint32_t qv_max_warp_angle_bits = 0x3fc8a8e9u;  // 0.2495 turns, just below pi/2
inline constexpr uint32_t qv_pi_bits = 0x40490fdbu;

inline void qv_lag_prepare(qv_lag& lag, float rate)
{
    lag.rate_2pi = rate * qv_from_bits(qv_inv_2pi_bits);
    // Backward-Euler one-pole lag, 1 / (1 + 2 pi corner / rate). False for a NaN corner.
    if (lag.corner_hz > qv_from_bits(qv_no_glide_corner_bits))
        lag.pole = 0.0f;
    else
        lag.pole = qv_fast_recip(lag.corner_hz + lag.rate_2pi) * lag.rate_2pi;
    lag.snap_sq = lag.snap_ratio * lag.snap_ratio;
}

// One glide step of y toward x; lands exactly on x once within snap_ratio of it.
inline float qv_lag_step(const qv_lag& lag, float y, float x)
{
    const float n = (y - x) * lag.pole + x;
    const float d = n - x;
    return d * d <= (lag.snap_sq * x) * x ? x : n;
}

inline void qv_lp1_defaults(qv_lp1_design& design)
{
    // A 5 ms time constant converted with the fast reciprocal: 31.830975 Hz,
    // not the 31.830988 Hz a true division would give.
    design.lag.corner_hz = qv_from_bits(qv_inv_2pi_bits) * qv_fast_recip(0.005f);
    design.lag.snap_ratio = 0.001f;
    design.cutoff_goal = 1000.0f;
    design.warp_mix = 1.0f;
    design.warp_fixed_hz = 1000.0f;
}

inline void qv_lp1_bind_rate(qv_lp1_design& design, float rate)
{
    qv_lag_prepare(design.lag, rate);
    design.pi_over_rate = qv_from_bits(qv_pi_bits) / rate; // the core's one true division
}

inline void qv_lp1_target_cutoff(qv_lp1_design& design, float hz) { design.cutoff_goal = hz; }

inline float qv_lp1_warp_goal(const qv_lp1_design& design)
{
    return (design.cutoff_goal - design.warp_fixed_hz) * design.warp_mix + design.warp_fixed_hz;
}

// Tangent of the warp angle, clamped just below its pole (NaN included).
inline float qv_lp1_warp_tangent(float warp_hz, float pi_over_rate)
{
    float angle = warp_hz * pi_over_rate;
    if (!(angle < qv_from_bits(qv_max_warp_angle_bits)))
        angle = qv_from_bits(qv_max_warp_angle_bits);
    return qv_fast_tan(angle);
}

inline void qv_lp1_do_update_coeffs(qv_lp1_design& design, bool force)
{
    const float g = qv_lp1_warp_goal(design);
    const float c = design.cutoff_goal;
    // A NaN on either side counts as moving.
    const bool warp_moving = !(g == design.warp_now);
    const bool cutoff_moving = !(c == design.cutoff_now);
    if (!force && !warp_moving && !cutoff_moving)
        return;
    if (force || warp_moving) {
        design.warp_now = qv_lag_step(design.lag, design.warp_now, g);
        design.warp_tan = qv_lp1_warp_tangent(design.warp_now, design.pi_over_rate);
    }
    if (force || cutoff_moving) {
        design.cutoff_now = qv_lag_step(design.lag, design.cutoff_now, c);
        design.inv_cutoff = qv_fast_recip(design.cutoff_now);
    }
    const float e = design.cutoff_now;
    const float f = design.warp_now;
    const float t = design.warp_tan;
    const float q = qv_fast_recip(e * t + f) * e;
    design.fwd_gain = q * f;
    design.fb_gain = q * t;
}

inline void qv_lp1_settle(qv_lp1_design& design)
{
    design.cutoff_now = design.cutoff_goal;
    design.warp_now = qv_lp1_warp_goal(design);
    qv_lp1_do_update_coeffs(design, true);
}

inline void qv_lp1_clear(qv_lp1_history& history)
{
    history.lp_prev = 0.0f;
    history.hp_scaled_prev = 0.0f;
}

// One sample of the recurrence from its three coefficients, the history
// (lp: the previous low-pass output, hs: the previous v) in the caller's
// variables, so that a loop keeps it in registers. Returns the high-pass output.
[[gnu::always_inline]] inline float qv_lp1_recur(float x, float fwd_gain, float fb_gain, float inv_cutoff, float& lp,
                                                 float& hs)
{
    const float v = (x - lp) * fwd_gain - hs * fb_gain;
    lp = x - inv_cutoff * v;
    hs = v;
    return x - lp;
}

// The recurrence alone, with the coefficients as they stand; returns the low-pass output.
inline float qv_lp1_step(const qv_lp1_design& design, qv_lp1_history& history, float x)
{
    qv_lp1_recur(x, design.fwd_gain, design.fb_gain, design.inv_cutoff, history.lp_prev, history.hp_scaled_prev);
    return history.lp_prev;
}

inline float qv_lp1_tick(qv_lp1_design& design, qv_lp1_history& history, float x)
{
    qv_lp1_do_update_coeffs(design, false);
    return qv_lp1_step(design, history, x);
}

inline float qv_lp1_highpass(qv_lp1_design& design, qv_lp1_history& history, float x)
{
    return x - qv_lp1_tick(design, history, x);
}
