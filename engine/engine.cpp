#include "engine.h"

#include <cfloat>

#include "dsp/qv_lanes.h"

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
// whether the plain glide step gave them all (see departs4).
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
// Negative warps count too, so that the warp angle of a plain group is never
// negative (pi_over_rate is checked once per run).
qv_i4 departs4(qv_f4 n, float x, float limit)
{
    const qv_f4 d = n - x;
    return ~(d * d > limit);
}

bool anyLane(qv_i4 mask) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

qv_f4 load4(const float* p) { return qv_f4{p[0], p[1], p[2], p[3]}; }

void store4(float* p, qv_f4 v)
{
    for (int32_t k = 0; k < 4; ++k)
        p[k] = v[k];
}

// The coefficient update of qv_lp1_do_update_coeffs for lanes k .. k + 3 of
// a group; returns the lanes that depart from the plain glide step.
template <bool warpMoves, bool cutoffMoves>
[[gnu::always_inline]] inline qv_i4 quadCoefficients(const qv_lp1_design& design, const Glides& glides, Group& g,
                                                     int32_t k)
{
    const qv_f4 maxAngle = qv_f4_all(qv_from_bits(qv_max_warp_angle_bits));
    qv_i4 departs = {0, 0, 0, 0};
    const qv_f4 e = load4(g.cutoff + k);
    const qv_f4 f = load4(g.warp + k);
    qv_f4 t = qv_f4_all(design.warp_tan);
    qv_f4 inv = qv_f4_all(design.inv_cutoff);
    if constexpr (warpMoves) {
        departs |= departs4(f, glides.warpTarget, glides.warpLimit) | (f < 0.0f);
        const qv_f4 angle = f * design.pi_over_rate;
        // Not negative in a plain group: the quarter-wave form applies.
        t = qv_fast_tan_quarter4(qv_select4(angle < maxAngle, angle, maxAngle));
    }
    if constexpr (cutoffMoves) {
        departs |= departs4(e, glides.cutoffTarget, glides.cutoffLimit);
        inv = qv_fast_recip4(e);
    }
    const qv_f4 q = qv_fast_recip4(e * t + f) * e;
    store4(g.warpTan + k, t);
    store4(g.invCutoff + k, inv);
    store4(g.fwdGain + k, q * f);
    store4(g.fbGain + k, q * t);
    return departs;
}

template <bool warpMoves, bool cutoffMoves>
void groupCoefficients(const qv_lp1_design& design, const Glides& glides, Group& g)
{
    qv_i4 departs = {0, 0, 0, 0};
    for (int32_t k = 0; k < groupSize; k += 4)
        departs |= quadCoefficients<warpMoves, cutoffMoves>(design, glides, g, k);
    g.plain = !anyLane(departs);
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
template <bool warpMoves, bool cutoffMoves>
int32_t glideRun(qv_lp1_design& design, qv_lp1_history& history, const float* input, float* output, int32_t i,
                 int32_t count)
{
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
            groupCoefficients<warpMoves, cutoffMoves>(design, glides, ring[j]);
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
            // Each half of the group's recurrence is followed by half of the
            // coefficients of group j + 2, so that the next samples of the
            // recurrence are always among the instructions in flight.
            Group& far = ring[(j + ahead) % (ahead + 1)];
            Group& near = ring[(j + ahead - 1) % (ahead + 1)];
            qv_i4 departs = {0, 0, 0, 0};
            for (int32_t half = 0; half < groupSize; half += 4) {
                for (int32_t k = half; k < half + 4; ++k) {
                    recurrence(g, k, 1, in, out, lp, hs);
                    if constexpr (warpMoves)
                        far.warp[k] = warpNow = (warpNow - wx) * pole + wx;
                    if constexpr (cutoffMoves)
                        far.cutoff[k] = cutoffNow = (cutoffNow - cx) * pole + cx;
                }
                departs |= quadCoefficients<warpMoves, cutoffMoves>(design, glides, near, half);
            }
            near.plain = !anyLane(departs);
        } else {
            recurrence(g, 0, length, in, out, lp, hs);
            if (j + ahead - 1 < groups)
                groupCoefficients<warpMoves, cutoffMoves>(design, glides, ring[(j + ahead - 1) % (ahead + 1)]);
        }
        takeLane(g, length - 1, design);
        i += length;
    }
    history.lp_prev = lp;
    history.hp_scaled_prev = hs;
    return i;
}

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
    const bool warpMoves = !(qv_lp1_warp_goal(design) == design.warp_now);
    const bool cutoffMoves = !(design.cutoff_goal == design.cutoff_now);
    if (warpMoves && cutoffMoves)
        return glideRun<true, true>(design, history, input, output, i, count);
    if (warpMoves)
        return glideRun<true, false>(design, history, input, output, i, count);
    return glideRun<false, true>(design, history, input, output, i, count);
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
