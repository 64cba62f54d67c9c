#include "engine.h"

#include "dsp/qv_lanes.h"

// While a glide is under way the per-sample coefficient update (a tangent and
// three reciprocals) costs far more than the recurrence it feeds. But the glide
// never depends on the signal: the glided cutoff and warp of the next samples
// are computed ahead, a group of eight at a time, their coefficients four lanes
// at once, and only the recurrence stays serial. Each lane performs the very
// operations of qv_lp1_do_update_coeffs in the same order, so samples and
// fields are bit-identical to the per-sample form. A group in which a glide
// snaps onto its target (or meets any other case that breaks the plain glide
// step) runs through the per-sample form itself.

namespace {

constexpr int32_t groupSize = 8;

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

// Lanes where qv_lag_step, or the moving test of the next sample, departs from
// the plain step n = (y - x) * pole + x: a snap onto the target x, or a landing
// on it. Negative values count too, so that the warp angle of a plain group is
// never negative (pi_over_rate is checked once per run).
qv_i4 departs4(qv_f4 n, float x, float limit)
{
    const qv_f4 d = n - x;
    return (d * d <= limit) | (n == x) | (n < 0.0f);
}

bool anyLane(qv_i4 mask) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

qv_f4 load4(const float* p) { return qv_f4{p[0], p[1], p[2], p[3]}; }

void store4(float* p, qv_f4 v)
{
    for (int32_t k = 0; k < 4; ++k)
        p[k] = v[k];
}

// The coefficient update of qv_lp1_do_update_coeffs for every lane of a group.
template <bool warpMoves, bool cutoffMoves>
void groupCoefficients(const qv_lp1_design& design, const Glides& glides, Group& g)
{
    const qv_f4 maxAngle = qv_f4_all(qv_from_bits(qv_max_warp_angle_bits));
    qv_i4 departs = {0, 0, 0, 0};
    for (int32_t k = 0; k < groupSize; k += 4) {
        const qv_f4 e = load4(g.cutoff + k);
        const qv_f4 f = load4(g.warp + k);
        qv_f4 t = qv_f4_all(design.warp_tan);
        qv_f4 inv = qv_f4_all(design.inv_cutoff);
        if constexpr (warpMoves) {
            departs |= departs4(f, glides.warpTarget, glides.warpLimit);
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
    }
    g.plain = !anyLane(departs);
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

// Gliding groups from sample i on, in a three-stage pipeline: while group j
// runs its recurrence, the glide steps of group j + 2 are taken in the same
// loop, and the coefficients of group j + 1 follow, so that the long but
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
    Group ring[3];
    float warpNow = design.warp_now;
    float cutoffNow = design.cutoff_now;
    for (Group& g : ring)
        for (int32_t k = 0; k < groupSize; ++k) {
            g.warp[k] = warpNow; // a glide that does not move keeps these
            g.cutoff[k] = cutoffNow;
        }

    // Prime: glides of groups 0 and 1, coefficients of group 0.
    for (int32_t j = 0; j < 2 && j < groups; ++j)
        for (int32_t k = 0; k < groupSize; ++k) {
            if constexpr (warpMoves)
                ring[j].warp[k] = warpNow = (warpNow - wx) * pole + wx;
            if constexpr (cutoffMoves)
                ring[j].cutoff[k] = cutoffNow = (cutoffNow - cx) * pole + cx;
        }
    groupCoefficients<warpMoves, cutoffMoves>(design, glides, ring[0]);

    float lp = history.lp_prev;
    float hs = history.hp_scaled_prev;
    int32_t current = 0;
    for (int32_t j = 0; j < groups; ++j) {
        const Group& g = ring[current];
        if (!g.plain)
            break;
        const int32_t next = current == 2 ? 0 : current + 1;
        const int32_t length = count - i < groupSize ? count - i : groupSize;
        const float* in = input + i;
        float* out = output + i;
        if (j + 2 < groups) {
            Group& ahead = ring[next == 2 ? 0 : next + 1];
            for (int32_t k = 0; k < groupSize; ++k) {
                const float x = in[k];
                const float v = (x - lp) * g.fwdGain[k] - hs * g.fbGain[k];
                lp = x - g.invCutoff[k] * v;
                hs = v;
                out[k] = x - lp;
                if constexpr (warpMoves)
                    ahead.warp[k] = warpNow = (warpNow - wx) * pole + wx;
                if constexpr (cutoffMoves)
                    ahead.cutoff[k] = cutoffNow = (cutoffNow - cx) * pole + cx;
            }
        } else {
            for (int32_t k = 0; k < length; ++k) {
                const float x = in[k];
                const float v = (x - lp) * g.fwdGain[k] - hs * g.fbGain[k];
                lp = x - g.invCutoff[k] * v;
                hs = v;
                out[k] = x - lp;
            }
        }
        takeLane(g, length - 1, design);
        i += length;
        if (j + 1 < groups)
            groupCoefficients<warpMoves, cutoffMoves>(design, glides, ring[next]);
        current = next;
    }
    history.lp_prev = lp;
    history.hp_scaled_prev = hs;
    return i;
}

int32_t glideGroups(qv_lp1_design& design, qv_lp1_history& history, const float* input, float* output, int32_t i,
                    int32_t count)
{
    if (design.pi_over_rate < 0.0f)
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
