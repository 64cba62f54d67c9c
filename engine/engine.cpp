#include "engine.h"

#include <cfloat>

#include "dsp/qv_lanes.h"

#if defined(__x86_64__) && !defined(_WIN32)
#include <cpuid.h>
#endif

// While a glide is under way the per-sample coefficient update (a tangent and
// three reciprocals) costs far more than the recurrence it feeds. But the glide
// never depends on the signal: the glided cutoff and warp of the next samples
// are computed ahead, sixteen samples at a time, their coefficients four lanes
// at once, and only the recurrence stays serial. Each lane performs the very
// operations of qv_lp1_do_update_coeffs in the same order, so samples and
// fields are bit-identical to the per-sample form. A group in which a glide
// snaps onto its target (or meets any other case that breaks the plain glide
// step) runs through the per-sample form itself.

namespace {

constexpr int32_t groupSize = 16;

bool settled(const qv_lp1_design& design)
{
    return qv_lp1_warp_goal(design) == design.warp_now && design.cutoff_goal == design.cutoff_now;
}

// The glides of a run of groups: targets, snap limits, the shared pole.
struct Glides {
    float warpTarget;
    float cutoffTarget;
    float warpLimit; // (snap_sq * target) * target, as qv_lag_step forms it
    float cutoffLimit;
    float pole;
};

// The glided values of one group, the coefficients that follow from them, and
// whether the plain glide step gave them all (see departs).
struct Group {
    float cutoff[groupSize];
    float warp[groupSize];
    float warpTan[groupSize];
    float invCutoff[groupSize];
    float fwdGain[groupSize];
    float fbGain[groupSize];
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

template <class V>
QV_LANES_INLINE V load(const float* p)
{
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
QV_LANES_INLINE void store(float* p, V v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// The coefficient update of qv_lp1_do_update_coeffs for the lanes of a group
// from k on; returns the lanes that depart from the plain glide step.
// Negative warps depart too, so that the warp angle of a plain group is never
// negative (pi_over_rate is checked once per run).
template <class V, bool warpMoves, bool cutoffMoves>
QV_LANES_INLINE qv_lane_i<V> laneCoefficients(const qv_lp1_design& design, const Glides& glides, Group& g, int32_t k)
{
    const V maxAngle = qv_lanes_all<V>(qv_from_bits(qv_max_warp_angle_bits));
    qv_lane_i<V> departing = {};
    const V e = load<V>(g.cutoff + k);
    const V f = load<V>(g.warp + k);
    V t = qv_lanes_all<V>(design.warp_tan);
    V inv = qv_lanes_all<V>(design.inv_cutoff);
    if constexpr (warpMoves) {
        departing |= departs(f, glides.warpTarget, glides.warpLimit) | (f < 0.0f);
        const V angle = f * design.pi_over_rate;
        // Not negative in a plain group: the quarter-wave form applies.
        t = qv_lanes_tan_quarter(qv_lanes_select(angle < maxAngle, angle, maxAngle));
    }
    if constexpr (cutoffMoves) {
        departing |= departs(e, glides.cutoffTarget, glides.cutoffLimit);
        inv = qv_lanes_recip(e);
    }
    const V q = qv_lanes_recip(e * t + f) * e;
    store(g.warpTan + k, t);
    store(g.invCutoff + k, inv);
    store(g.fwdGain + k, q * f);
    store(g.fbGain + k, q * t);
    return departing;
}

template <class V, bool warpMoves, bool cutoffMoves>
QV_LANES_INLINE void groupCoefficients(const qv_lp1_design& design, const Glides& glides, Group& g)
{
    qv_lane_i<V> departing = {};
    for (int32_t k = 0; k < groupSize; k += qv_lane_count<V>)
        departing |= laneCoefficients<V, warpMoves, cutoffMoves>(design, glides, g, k);
    g.plain = !anyLane(departing);
}

// The recurrence over count samples with the coefficients of lanes k0 on.
[[gnu::always_inline]] inline void recurrence(const Group& g, int32_t k0, int32_t count, const float* in, float* out,
                                              float& lp, float& hs)
{
    for (int32_t k = k0; k < k0 + count; ++k) {
        const float x = in[k];
        const float v = (x - lp) * g.fwdGain[k] - hs * g.fbGain[k];
        lp = x - g.invCutoff[k] * v;
        hs = v;
        out[k] = x - lp;
    }
}

// The design as the per-sample form leaves it after lane k of a group.
void takeLane(const Group& g, int32_t k, qv_lp1_design& design)
{
    design.cutoff_now = g.cutoff[k];
    design.warp_now = g.warp[k];
    design.warp_tan = g.warpTan[k];
    design.inv_cutoff = g.invCutoff[k];
    design.fwd_gain = g.fwdGain[k];
    design.fb_gain = g.fbGain[k];
}

// Gliding groups from sample i on, in a pipeline: while group j runs its
// recurrence, the glide steps of group j + 3 are taken in the same loop, and
// the coefficients of group j + 2 follow, so that the long but
// signal-independent coefficient arithmetic overlaps the serial recurrence.
// Returns where it stopped: the block's end, or the first sample of a group
// that needs the per-sample form.
template <class V, bool warpMoves, bool cutoffMoves>
QV_LANES_INLINE int32_t glideRun(qv_lp1_design& design, qv_lp1_history& history, const float* input, float* output,
                                 int32_t i, int32_t count)
{
    constexpr int32_t lanes = qv_lane_count<V>;
    const Glides glides = {qv_lp1_warp_goal(design), design.cutoff_goal,
                           (design.lag.snap_sq * qv_lp1_warp_goal(design)) * qv_lp1_warp_goal(design),
                           (design.lag.snap_sq * design.cutoff_goal) * design.cutoff_goal, design.lag.pole};
    const float wx = glides.warpTarget;
    const float cx = glides.cutoffTarget;
    const float pole = glides.pole;
    const int32_t groups = (count - i + groupSize - 1) / groupSize;
    constexpr int32_t ahead = 3; // the glide steps run this many groups ahead
    Group ring[ahead + 1];
    float warpNow = design.warp_now;
    float cutoffNow = design.cutoff_now;
    for (Group& g : ring)
        for (int32_t k = 0; k < groupSize; ++k) {
            g.warp[k] = warpNow; // a glide that does not move keeps these
            g.cutoff[k] = cutoffNow;
        }

    // Prime: the glides of the first groups, the coefficients of all but the last.
    for (int32_t j = 0; j < ahead && j < groups; ++j) {
        for (int32_t k = 0; k < groupSize; ++k) {
            if constexpr (warpMoves)
                ring[j].warp[k] = warpNow = (warpNow - wx) * pole + wx;
            if constexpr (cutoffMoves)
                ring[j].cutoff[k] = cutoffNow = (cutoffNow - cx) * pole + cx;
        }
        if (j < ahead - 1)
            groupCoefficients<V, warpMoves, cutoffMoves>(design, glides, ring[j]);
    }

    float lp = history.lp_prev;
    float hs = history.hp_scaled_prev;
    for (int32_t j = 0; j < groups; ++j) {
        const Group& g = ring[j % (ahead + 1)];
        if (!g.plain)
            break;
        const int32_t length = count - i < groupSize ? count - i : groupSize;
        const float* in = input + i;
        float* out = output + i;
        if (j + ahead < groups) {
            // Each slice of the group's recurrence, one vector wide, is
            // followed by the coefficients of the same slice of group j + 2,
            // so that the next samples of the recurrence are always among
            // the instructions in flight.
            Group& far = ring[(j + ahead) % (ahead + 1)];
            Group& near = ring[(j + ahead - 1) % (ahead + 1)];
            qv_lane_i<V> departing = {};
            for (int32_t slice = 0; slice < groupSize; slice += lanes) {
                for (int32_t k = slice; k < slice + lanes; ++k) {
                    recurrence(g, k, 1, in, out, lp, hs);
                    if constexpr (warpMoves)
                        far.warp[k] = warpNow = (warpNow - wx) * pole + wx;
                    if constexpr (cutoffMoves)
                        far.cutoff[k] = cutoffNow = (cutoffNow - cx) * pole + cx;
                }
                departing |= laneCoefficients<V, warpMoves, cutoffMoves>(design, glides, near, slice);
            }
            near.plain = !anyLane(departing);
        } else {
            recurrence(g, 0, length, in, out, lp, hs);
            if (j + ahead - 1 < groups)
                groupCoefficients<V, warpMoves, cutoffMoves>(design, glides, ring[(j + ahead - 1) % (ahead + 1)]);
        }
        takeLane(g, length - 1, design);
        i += length;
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

int32_t glideGroups(qv_lp1_design& design, qv_lp1_history& history, const float* input, float* output, int32_t i,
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
    // Work on local copies so that the state stays in registers: a store
    // through output could otherwise alias the engine and force it to memory.
    qv_lp1_design design = engine.design;
    qv_lp1_history history = engine.history;
    int32_t i = 0;
    while (i < count && !settled(design)) {
        i = glideGroups(design, history, input, output, i, count);
        // A group where a glide ends, sample by sample.
        const int32_t end = count - i < groupSize ? count : i + groupSize;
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
    for (; i < count; ++i) {
        const float x = input[i];
        const float v = (x - lp) * fwd - hs * fb;
        lp = x - inv * v;
        hs = v;
        output[i] = x - lp;
    }
    history.lp_prev = lp;
    history.hp_scaled_prev = hs;
    engine.design = design;
    engine.history = history;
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
