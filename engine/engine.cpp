#include "engine.h"

namespace {

bool settled(const qv_lp1_design& design)
{
    return qv_lp1_warp_goal(design) == design.warp_now && design.cutoff_goal == design.cutoff_now;
}

} // namespace

void engineProcess(Engine& engine, const float* input, float* output, int32_t count)
{
    // Work on local copies so that the state stays in registers: a store
    // through output could otherwise alias the engine and force it to memory.
    qv_lp1_design design = engine.design;
    qv_lp1_history history = engine.history;
    int32_t i = 0;
    // While gliding, every sample steps the glides and rewrites the coefficients.
    for (; i < count && !settled(design); ++i) {
        const float x = input[i];
        output[i] = qv_lp1_highpass(design, history, x);
    }
    // Settled: the targets cannot move inside a block, so the coefficient
    // update would write nothing; only the recurrence remains.
    for (; i < count; ++i) {
        const float x = input[i];
        output[i] = x - qv_lp1_step(design, history, x);
    }
    engine.design = design;
    engine.history = history;
}
