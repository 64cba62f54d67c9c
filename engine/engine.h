// The filter engine: one first-order high-pass whose cutoff glides toward the
// "Cutoff" parameter. It knows nothing of any plug-in interface: a sample rate,
// plain parameter values in Hz and float buffers are all it takes.
// Not safe for concurrent use; it allocates nothing and never fails.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/qv_lp1.h"

struct Engine {
    qv_lp1_design design;
    qv_lp1_history history;
};

// Glide and warp settings; called once before anything else.
inline void engineInit(Engine& engine) { qv_lp1_defaults(engine.design); }

inline void engineSetSampleRate(Engine& engine, float sampleRate) { qv_lp1_bind_rate(engine.design, sampleRate); }

// Puts both glides on their targets and recomputes the coefficients: the next
// sample is filtered at the target cutoff. The history stays.
inline void engineSettle(Engine& engine) { qv_lp1_settle(engine.design); }

// Settles, then zeroes the history.
inline void engineReset(Engine& engine)
{
    engineSettle(engine);
    qv_lp1_clear(engine.history);
}

// Index 0 is the cutoff in Hz, already constrained by the caller; only the target moves.
inline void engineSetParameter(Engine& engine, int32_t index, float value)
{
    if (index == 0)
        qv_lp1_target_cutoff(engine.design, value);
}

// output[i] = highpass(input[i]) for i = 0 .. count-1; input may equal output.
// Runs on the audio thread: no allocation, no lock, no system call, no
// division. A gliding block goes through a function pointer chosen once, at
// load, for the processor's vector width (see engineGlideLanes).
void engineProcess(Engine& engine, const float* input, float* output, int32_t count);

// A non-finite input sample makes the history non-finite, and with it every
// later output. Called after each block: a history that is no longer finite is
// cleared, so that the next block starts clean. Finite history is untouched.
inline void engineClearNonFiniteHistory(Engine& engine)
{
    const qv_lp1_history& h = engine.history;
    if (!std::isfinite(h.lp_prev) || !std::isfinite(h.hp_scaled_prev))
        qv_lp1_clear(engine.history);
}

// The gliding path computes its coefficients several samples at once: eight
// lanes where the processor has AVX, four otherwise. Both give the same bits.
int32_t engineGlideLanes();
// For tests: selects 4 or 8 lanes; false, changing nothing, if the processor
// cannot run that width. Not for use while any engine processes.
bool engineSelectGlideLanes(int32_t lanes);
