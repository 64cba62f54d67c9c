// The filter as every format plays it: parameter values, the engine, and the
// hand-off between the control thread (state loads and saves) and the audio
// thread, which never waits for it. The VST 3 component keeps these fields in
// its own record; the CLAP and LV2 instances embed a FilterFields. Each
// routine takes either, so the rules below exist once:
//
// - A change at a block edge is mapped, constrained and given to the engine
//   (filterEdgeChange). At a block start it acts before the block's first
//   sample; a later one acts after the block's last.
// - After an activation, until the engine has filtered a sample, every new
//   cutoff takes effect at once instead of gliding (settleChanges).
// - A loaded value reaches the audio thread through syncLock, which the
//   audio thread only ever tries (filterEdgeBegin). The sync rule: a change
//   the audio thread takes while the lock is busy goes to processorValues
//   and the engine alone, and reaches syncValues at the next try that gets
//   the lock, which reconciles because stateSynced is 0. So every
//   control-thread holder of the lock clears stateSynced before it lets go
//   (filterLoad and filterSavedValue do). The one holder that leaves it set
//   is activation, which no host runs beside process.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>

#include "engine/engine.h"
#include "engine/params.h"
#include "shared/sync_lock.h"

struct FilterFields {
    Engine engine;
    float processorValues[parameterCount]; // owned by the audio thread
    float syncValues[parameterCount];      // under syncLock
    std::atomic<uint8_t> syncLock;
    uint8_t stateSynced; // under syncLock
    uint8_t stateLoaded; // under syncLock
    // Set at activation, cleared once the engine has filtered a sample: until
    // then there is no sound a jump could click in. Written by activation,
    // then by the audio thread alone.
    uint8_t settleChanges;
};

// Default values in the engine and both copies, lock free, state synced.
// Control thread, before any audio.
template <class Filter>
void filterSetDefaults(Filter* f)
{
    engineInit(f->engine);
    for (int32_t i = 0; i < parameterCount; ++i) {
        const auto value = static_cast<float>(parameterInData[i].plainDefault);
        f->processorValues[i] = value;
        f->syncValues[i] = value;
        engineSetParameter(f->engine, i, value);
    }
    syncUnlock(f->syncLock);
    f->stateSynced = 1;
    f->stateLoaded = 0;
    f->settleChanges = 0;
}

// Gives the engine a new value of parameter `index`: it glides there, or
// jumps there while settleChanges holds. Audio thread, or activation.
template <class Filter>
void filterGiveEngine(Filter* f, int32_t index, float value)
{
    engineSetParameter(f->engine, index, value);
    if (f->settleChanges)
        engineSettle(f->engine);
}

// Holding syncLock: a load wins over anything applied meanwhile; after saves
// alone the audio thread's values are pushed where they differ. Out of line:
// most blocks find the state synced.
template <class Filter>
[[gnu::noinline]] void filterReconcileUnsynced(Filter* f)
{
    for (int32_t i = 0; i < parameterCount; ++i) {
        if (f->stateLoaded) {
            f->processorValues[i] = f->syncValues[i];
            filterGiveEngine(f, i, f->syncValues[i]);
        } else if (f->processorValues[i] != f->syncValues[i]) {
            f->syncValues[i] = f->processorValues[i];
            filterGiveEngine(f, i, f->processorValues[i]);
        }
    }
    f->stateSynced = 1;
    f->stateLoaded = 0;
}

// Holding syncLock. Synced, there is nothing to do: every load clears
// stateSynced, so stateLoaded is 0 already.
template <class Filter>
void filterReconcile(Filter* f)
{
    if (!f->stateSynced)
        filterReconcileUnsynced(f);
}

template <class Filter>
void filterReleaseAfterStateCopy(Filter* f)
{
    assert(f->stateSynced == 0 && "a control-thread holder must leave the state unsynced");
    syncUnlock(f->syncLock);
}

// The history cleared and the glide settled on its target, as at an
// activation: until the next sample, changes jump. The engine's own thread.
template <class Filter>
void filterReset(Filter* f)
{
    engineReset(f->engine);
    f->settleChanges = 1;
}

// Activation, never beside the audio thread: a pending load becomes the
// engine's target before the reset, so that the first block starts on the
// loaded cutoff instead of gliding there; then every change jumps until the
// first sample. Allocates nothing.
template <class Filter>
void filterActivate(Filter* f, float sampleRate)
{
    syncWaitLock(f->syncLock);
    filterReconcile(f);
    syncUnlock(f->syncLock);
    engineSetSampleRate(f->engine, sampleRate);
    filterReset(f);
}

// A loaded plain value, constrained; NaN is the caller's to refuse. Control
// thread, also beside process: waits for syncLock, holds it for the copy.
template <class Filter>
void filterLoad(Filter* f, int32_t index, double plain)
{
    const auto value = static_cast<float>(paramConstrainPlain(parameterInData[index], plain));
    syncWaitLock(f->syncLock);
    f->stateSynced = 0;
    f->syncValues[index] = value;
    f->stateLoaded = 1;
    filterReleaseAfterStateCopy(f);
}

// The value a save writes: the last one loaded or taken by the audio thread
// under the lock. Control thread, also beside process; `underLock` runs while
// the lock is held.
template <class Filter, class UnderLock>
float filterSavedValue(Filter* f, int32_t index, UnderLock&& underLock)
{
    syncWaitLock(f->syncLock);
    underLock();
    f->stateSynced = 0;
    const float value = f->syncValues[index];
    filterReleaseAfterStateCopy(f);
    return value;
}

template <class Filter>
float filterSavedValue(Filter* f, int32_t index)
{
    return filterSavedValue(f, index, [] {});
}

// Audio thread, at each block edge: filterEdgeBegin, any filterEdgeChange
// calls, filterEdgeEnd. Never waits: with the lock busy (begin returns false)
// the changes reach syncValues at the next edge that gets it.
template <class Filter>
bool filterEdgeBegin(Filter* f)
{
    const bool locked = syncTryLock(f->syncLock);
    if (locked)
        filterReconcile(f);
    return locked;
}

template <class Filter>
void filterEdgeEnd(Filter* f, bool locked)
{
    if (locked)
        syncUnlock(f->syncLock);
}

// A plain value at a block edge, constrained; applied where it changes the
// value. A NaN is ignored: it would silence the filter until the next activation.
template <class Filter>
void filterEdgeChangePlain(Filter* f, int32_t index, double plain, bool locked)
{
    if (plain != plain)
        return;
    const double constrained = paramConstrainPlain(parameterInData[index], plain);
    if (constrained == f->processorValues[index])
        return;
    const auto value = static_cast<float>(constrained);
    f->processorValues[index] = value;
    filterGiveEngine(f, index, value);
    if (locked)
        f->syncValues[index] = value;
}

// A normalized value (a host's 0 to 1; outside is clamped) at a block edge.
template <class Filter>
void filterEdgeChange(Filter* f, int32_t index, double normalized, bool locked)
{
    filterEdgeChangePlain(f, index, paramNormalizedToPlain(parameterInData[index], normalized), locked);
}

// Filters one block between its two edges; input may equal output. Audio thread.
template <class Filter>
void filterRun(Filter* f, const float* input, float* output, int32_t count)
{
    if (count <= 0)
        return;
    engineProcess(f->engine, input, output, count);
    engineClearNonFiniteHistory(f->engine);
    f->settleChanges = 0; // from here on, and at this block's end, changes glide
}
