#include "engine/engine.h"

#include <cfloat>

#include "dsp/qv_lanes.h"

#if defined(__x86_64__) && !defined(_WIN32)
#include <cpuid.h>
#endif

// While a glide is under way the per-sample coefficient update (a tangent and
// three reciprocals) costs far more than the recurrence it feeds. But the glide
// never depends on the signal: the glided cutoff and warp of the next samples
// are computed ahead, one slice (a vector's width of samples) at a time, their
// coefficients all lanes at once, and only the recurrence stays serial. Each
// lane performs the very operations of qv_lp1_do_update_coeffs in the same
// order, so samples and fields are bit-identical to the per-sample form. A
// slice in which a glide snaps onto its target (or meets any other case that
// breaks the plain glide step) runs through the per-sample form itself.

namespace {

// Samples that the per-sample form takes over where a slice departs: one
// slice of the widest lanes.
constexpr int32_t perSampleRun = 8;

bool settled(const qv_lp1_design& design)
{
    return qv_lp1_warp_goal(design) == design.warp_now && design.cutoff_goal == design.cutoff_now;
}

// The glides of a run of slices: targets and snap limits.
struct Glides {
    float warpTarget;
    float cutoffTarget;
    float warpLimit; // (snap_sq * target) * target, as qv_lag_step forms it
    float cutoffLimit;
};

// The glided values of one slice and the coefficients that follow from them,
// in memory, where the recurrence reads them sample by sample; and whether
// the plain glide step gave them all (see departs).
template <class V>
struct Slice {
    V cutoff;
    V warp;
    V warpTan;
    V invCutoff;
    V fwdGain;
    V fbGain;
    bool plain;
};

// Lanes where qv_lag_step, or the moving test of the next sample, may depart
// from the plain step n = (y - x) * pole + x: a snap onto the target x, a
// landing on it (d = 0, so with a finite limit this is a snap too), or a NaN.
template <class V>
QV_LANES_INLINE qv_lane_i<V> departs(V n, float x, float limit)
{
    const V d = n - x;
    return ~(d * d > limit);
}

template <class I>
QV_LANES_INLINE bool anyLane(I mask)
{
    int32_t any = 0;
    for (int32_t k = 0; k < qv_lane_count<I>; ++k)
        any |= mask[k];
    return any != 0;
}

// Lane k of v set to the next plain glide step of now toward x.
template <class V>
QV_LANES_INLINE void glideLane(V& v, int32_t k, float& now, float x, float pole)
{
    v[k] = now = (now - x) * pole + x;
}

// The lanes of field from k0 on, as many as W has, set to value. (Helpers
// that take vectors are forced inline, never lambdas: a lambda is a function
// of its own, compiled without the caller's wider instructions.)
template <class V, class W>
QV_LANES_INLINE void putLanes(V& field, int32_t k0, W value)
{
    __builtin_memcpy(reinterpret_cast<char*>(&field) + k0 * sizeof(float), &value, sizeof value);
}

// The coefficient update of qv_lp1_do_update_coeffs for the lanes of a slice
// from k0 on, as many as W has, whose glided values are e and f; false when
// a lane departs from the plain glide step. Negative warps depart too, so
// that the warp angle of a plain slice is never negative (pi_over_rate is
// checked once per run).
template <class W, bool warpMoves, bool cutoffMoves, class V>
QV_LANES_INLINE bool laneCoefficients(const qv_lp1_design& design, const Glides& glides, W e, W f, Slice<V>& s,
                                      int32_t k0)
{
    const W maxAngle = qv_lanes_all<W>(qv_from_bits(qv_max_warp_angle_bits));
    qv_lane_i<W> departing = {};
    W t = qv_lanes_all<W>(design.warp_tan);
    W inv = qv_lanes_all<W>(design.inv_cutoff);
    if constexpr (warpMoves) {
        departing |= departs(f, glides.warpTarget, glides.warpLimit) | (f < 0.0f);
        const W angle = f * design.pi_over_rate;
        // Not negative in a plain slice: the quarter-wave form applies.
        t = qv_lanes_tan_quarter(qv_lanes_select(angle < maxAngle, angle, maxAngle));
    }
    if constexpr (cutoffMoves) {
        departing |= departs(e, glides.cutoffTarget, glides.cutoffLimit);
        inv = qv_lanes_recip(e);
    }
    const W q = qv_lanes_recip(e * t + f) * e;
    putLanes(s.cutoff, k0, e);
    putLanes(s.warp, k0, f);
    putLanes(s.warpTan, k0, t);
    putLanes(s.invCutoff, k0, inv);
    putLanes(s.fwdGain, k0, q * f);
    putLanes(s.fbGain, k0, q * t);
    return !anyLane(departing);
}

template <class V, bool warpMoves, bool cutoffMoves>
QV_LANES_INLINE void sliceCoefficients(const qv_lp1_design& design, const Glides& glides, V e, V f, Slice<V>& s)
{
    s.plain = laneCoefficients<V, warpMoves, cutoffMoves>(design, glides, e, f, s, 0);
}

// One sample of the recurrence with the coefficients of lane k.
template <class V>
[[gnu::always_inline]] inline void recurrence(const Slice<V>& s, int32_t k, const float* in, float* out, float& lp,
                                              float& hs)
{
    out[k] = qv_lp1_recur(in[k], s.fwdGain[k], s.fbGain[k], s.invCutoff[k], lp, hs);
}

// The design as the per-sample form leaves it after lane k of a slice.
template <class V>
QV_LANES_INLINE void takeLane(const Slice<V>& s, int32_t k, qv_lp1_design& design)
{
    design.cutoff_now = s.cutoff[k];
    design.warp_now = s.warp[k];
    design.warp_tan = s.warpTan[k];
    design.inv_cutoff = s.invCutoff[k];
    design.fwd_gain = s.fwdGain[k];
    design.fb_gain = s.fbGain[k];
}

// The plain glide steps of a run, lane by lane: into vectors in registers, or
// into a slice in memory one float at a time (not as elements of a vector in
// memory, which would be read, changed and written back whole, chaining every
// step to the one before through memory). A glide that does not move keeps
// its value in every lane. (Forced inline, as putLanes.)
template <bool warpMoves, bool cutoffMoves>
struct GlideSteps {
    float warpNow;
    float cutoffNow;
    float wx;
    float cx;
    float pole;

    struct Floats {
        qv_lane_float* cutoff;
        qv_lane_float* warp;
    };

    // Lane k of e and f, in registers.
    template <class W>
    QV_LANES_INLINE void lane(W& e, W& f, int32_t k)
    {
        if constexpr (warpMoves)
            glideLane(f, k, warpNow, wx, pole);
        if constexpr (cutoffMoves)
            glideLane(e, k, cutoffNow, cx, pole);
    }
    // A slice's glided values, opened for lane by lane steps; the glides that
    // do not move already filled in.
    template <class V>
    QV_LANES_INLINE Floats open(Slice<V>& s) const
    {
        s.cutoff = qv_lanes_all<V>(cutoffNow);
        s.warp = qv_lanes_all<V>(warpNow);
        return {reinterpret_cast<qv_lane_float*>(&s.cutoff), reinterpret_cast<qv_lane_float*>(&s.warp)};
    }
    QV_LANES_INLINE void lane(Floats g, int32_t k)
    {
        if constexpr (warpMoves)
            g.warp[k] = warpNow = (warpNow - wx) * pole + wx;
        if constexpr (cutoffMoves)
            g.cutoff[k] = cutoffNow = (cutoffNow - cx) * pole + cx;
    }
};

// Gliding slices from sample i on, in a pipeline. While the recurrence runs
// over slice s, the glide steps of slice s + 3 are taken in the same loop and
// stored, and the coefficients of slice s + 2 follow from the steps stored a
// slice earlier, so that the signal-independent coefficient arithmetic
// overlaps the serial recurrence and is ready long before the recurrence
// reaches it. Only the first slice waits: the first two are stepped in
// registers, so that their coefficients need no round trip through memory.
// Returns where it stopped: the block's end, or the first sample of a slice
// that needs the per-sample form.
template <class V, bool warpMoves, bool cutoffMoves>
QV_LANES_INLINE int32_t glideRun(qv_lp1_design& design, qv_lp1_history& history, const float* input, float* output,
                                 int32_t i, int32_t count)
{
    constexpr int32_t lanes = qv_lane_count<V>;
    constexpr int32_t depth = 4; // slices in the ring: the current one and three ahead
    const float wx = qv_lp1_warp_goal(design);
    const float cx = design.cutoff_goal;
    const float pole = design.lag.pole;
    const Glides glides = {wx, cx, (design.lag.snap_sq * wx) * wx, (design.lag.snap_sq * cx) * cx};
    GlideSteps<warpMoves, cutoffMoves> steps = {design.warp_now, design.cutoff_now, wx, cx, pole};
    const int32_t slices = (count - i + lanes - 1) / lanes;
    Slice<V> ring[depth];

    // The first slice in halves of four lanes where the vectors are wider, so
    // that the recurrence can start after four glide steps, not eight.
    using Half = qv_f4;
    constexpr int32_t halves = lanes / qv_lane_count<Half>;
    bool plain = true;
    for (int32_t h = 0; h < halves; ++h) {
        Half e = qv_lanes_all<Half>(steps.cutoffNow);
        Half f = qv_lanes_all<Half>(steps.warpNow);
        for (int32_t k = 0; k < qv_lane_count<Half>; ++k)
            steps.lane(e, f, k);
        plain &= laneCoefficients<Half, warpMoves, cutoffMoves>(design, glides, e, f, ring[0],
                                                                  h * qv_lane_count<Half>);
    }
    ring[0].plain = plain;
    // The second slice in registers too, the third into memory.
    if (slices > 1) {
        V e = qv_lanes_all<V>(steps.cutoffNow);
        V f = qv_lanes_all<V>(steps.warpNow);
        for (int32_t k = 0; k < lanes; ++k)
            steps.lane(e, f, k);
        if (slices > 2) {
            const auto third = steps.open(ring[2]);
            for (int32_t k = 0; k < lanes; ++k)
                steps.lane(third, k);
        }
        sliceCoefficients<V, warpMoves, cutoffMoves>(design, glides, e, f, ring[1]);
    }

    float lp = history.lp_prev;
    float hs = history.hp_scaled_prev;
    for (int32_t s = 0; s < slices; ++s) {
        const Slice<V>& now = ring[s % depth];
        if (!now.plain) {
            if (s > 0)
                takeLane(ring[(s - 1) % depth], lanes - 1, design);
            break;
        }
        const float* in = input + i;
        float* out = output + i;
        if (s == slices - 1) {
            const int32_t length = count - i;
            for (int32_t k = 0; k < length; ++k)
                recurrence(now, k, in, out, lp, hs);
            takeLane(now, length - 1, design);
            i = count;
            break;
        }
        if (s + 3 < slices) {
            const auto far = steps.open(ring[(s + 3) % depth]);
            for (int32_t k = 0; k < lanes; ++k) {
                recurrence(now, k, in, out, lp, hs);
                steps.lane(far, k);
            }
        } else {
            for (int32_t k = 0; k < lanes; ++k)
                recurrence(now, k, in, out, lp, hs);
        }
        if (s + 2 < slices) {
            Slice<V>& near = ring[(s + 2) % depth];
            sliceCoefficients<V, warpMoves, cutoffMoves>(design, glides, near.cutoff, near.warp, near);
        }
        i += lanes;
    }
    history.lp_prev = lp;
    history.hp_scaled_prev = hs;
    return i;
}

// The run for the glides that move, on lanes of type V.
template <class V>
QV_LANES_INLINE int32_t glideRunMoving(qv_lp1_design& design, qv_lp1_history& history, const float* input,
                                       float* output, int32_t i, int32_t count)
{
    const bool warpMoves = !(qv_lp1_warp_goal(design) == design.warp_now);
    const bool cutoffMoves = !(design.cutoff_goal == design.cutoff_now);
    if (warpMoves && cutoffMoves)
        return glideRun<V, true, true>(design, history, input, output, i, count);
    if (warpMoves)
        return glideRun<V, true, false>(design, history, input, output, i, count);
    return glideRun<V, false, true>(design, history, input, output, i, count);
}

int32_t glideRunSse(qv_lp1_design& design, qv_lp1_history& history, const float* input, float* output, int32_t i,
                    int32_t count)
{
    return glideRunMoving<qv_f4>(design, history, input, output, i, count);
}

using GlideRun = int32_t (*)(qv_lp1_design&, qv_lp1_history&, const float*, float*, int32_t, int32_t);

#if defined(__x86_64__) && !defined(_WIN32)
// Eight lanes in AVX instructions where the processor has them. AVX alone, not
// FMA: every lane still performs each multiplication and addition on its own.
// (Not on Windows, where GCC cannot align the stack for spilled 32-byte
// vectors.)
__attribute__((target("avx"))) int32_t glideRunAvx(qv_lp1_design& design, qv_lp1_history& history,
                                                   const float* input, float* output, int32_t i, int32_t count)
{
    return glideRunMoving<qv_f8>(design, history, input, output, i, count);
}

// AVX in the processor, and the system saving the vector registers' upper halves.
bool processorHasAvx()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_AVX) || !(c & bit_OSXSAVE))
        return false;
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6u) == 6u;
}
#else
bool processorHasAvx() { return false; }
const GlideRun glideRunAvx = glideRunSse; // never chosen
#endif

// Chosen once, when the module loads; both widths give the same bits.
GlideRun glideRunLanes = processorHasAvx() ? glideRunAvx : glideRunSse;

int32_t glideSlices(qv_lp1_design& design, qv_lp1_history& history, const float* input, float* output, int32_t i,
                    int32_t count)
{
    // A negative pi_over_rate, or a target that is not finite (its snap limit
    // then is not either), is left to the per-sample form.
    const float warpLimit = (design.lag.snap_sq * qv_lp1_warp_goal(design)) * qv_lp1_warp_goal(design);
    const float cutoffLimit = (design.lag.snap_sq * design.cutoff_goal) * design.cutoff_goal;
    if (design.pi_over_rate < 0.0f || !(warpLimit >= 0.0f && warpLimit <= FLT_MAX) ||
        !(cutoffLimit >= 0.0f && cutoffLimit <= FLT_MAX))
        return i;
    return glideRunLanes(design, history, input, output, i, count);
}

} // namespace

void engineProcess(Engine& engine, const float* input, float* output, int32_t count)
{
    // The engine's fields are read and written one by one, never copied as a
    // whole: a wide load of fields that were just stored one at a time (the
    // target, between blocks; the history, at the end of the last block)
    // would have to wait until those stores left the core, which holds the
    // next block back until the last one has finished.
    qv_lp1_design& design = engine.design;
    qv_lp1_history& history = engine.history;
    int32_t i = 0;
    while (i < count && !settled(design)) {
        i = glideSlices(design, history, input, output, i, count);
        // A slice where a glide ends, sample by sample.
        const int32_t end = count - i < perSampleRun ? count : i + perSampleRun;
        for (; i < end; ++i) {
            const float x = input[i];
            output[i] = qv_lp1_highpass(design, history, x);
        }
    }
    // Settled: the targets cannot move inside a block, so the coefficient
    // update would write nothing; only the recurrence remains.
    float lp = history.lp_prev;
    float hs = history.hp_scaled_prev;
    const float fwd = design.fwd_gain;
    const float fb = design.fb_gain;
    const float inv = design.inv_cutoff;
    for (; i < count; ++i)
        output[i] = qv_lp1_recur(input[i], fwd, fb, inv, lp, hs);
    history.lp_prev = lp;
    history.hp_scaled_prev = hs;
}

int32_t engineGlideLanes() { return glideRunLanes == glideRunSse ? 4 : 8; }

bool engineSelectGlideLanes(int32_t lanes)
{
    if (lanes == 4)
        glideRunLanes = glideRunSse;
    else if (lanes == 8 && processorHasAvx())
        glideRunLanes = glideRunAvx;
    else
        return false;
    return true;
}
