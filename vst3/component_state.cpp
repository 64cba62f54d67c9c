// State save and load (control thread, also beside process) and the
// block-edge parameter handling that reconciles them with the audio thread
// (audio thread, which only ever tries the lock).
#include <cassert>
#include <cstdlib>

#include "vst3/parameter_info.h"
#include "vst3/plugin.h"
#include "vst3/state_blob.h"
#include "vst3/sync_lock.h"

namespace {

// The sync rule. The audio thread never waits: a change it takes while the
// lock is busy goes to processorValues alone, and reaches syncValues and the
// engine only at the next try that gets the lock, which reconciles because
// stateSynced is 0. So every control-thread holder of the lock clears
// stateSynced before it lets go (a save and a load both do). The one holder
// that leaves it set is activation, which the host never runs beside process.
void releaseAfterStateCopy(Plugin* plugin)
{
    assert(plugin->stateSynced == 0 && "a control-thread holder must leave the state unsynced");
    syncUnlock(plugin->syncLock);
}

Plugin* fromIComponent(void* self) { return recordFromInterface<Plugin, pluginSlotIComponent>(self); }

// Audio thread, holding syncLock: a load wins over anything applied meanwhile;
// after saves alone the audio thread's values are pushed where they differ.
// Out of line: most blocks find the state synced.
[[gnu::noinline]] void reconcileUnsynced(Plugin* plugin)
{
    for (int32_t i = 0; i < parameterCount; ++i) {
        if (plugin->stateLoaded) {
            plugin->processorValues[i] = plugin->syncValues[i];
            pluginGiveEngine(plugin, i, plugin->syncValues[i]);
        } else if (plugin->processorValues[i] != plugin->syncValues[i]) {
            plugin->syncValues[i] = plugin->processorValues[i];
            pluginGiveEngine(plugin, i, plugin->processorValues[i]);
        }
    }
    plugin->stateSynced = 1;
    plugin->stateLoaded = 0;
}

// Synced, there is nothing to do: every load clears stateSynced, so
// stateLoaded is 0 already.
void reconcile(Plugin* plugin)
{
    if (!plugin->stateSynced)
        reconcileUnsynced(plugin);
}

// Audio thread: the point a queue contributes at this block edge, as an
// accepted normalized value, or false when the queue has none to give. At the
// block start that is the last of the points at offset 0, at the block end the
// last point, if it lies after offset 0. Points come in offset order, so the
// last one at offset 0 is found by halving: a queue that claims 2^31 - 1
// points costs 31 getPoint calls, not one per point. A refused getPoint ends
// the search at the last point found at offset 0.
bool edgePoint(IParamValueQueue* queue, bool blockStart, ParamValue* value)
{
    const int32_t points = queue->lpVtbl->getPointCount(queue);
    if (points <= 0)
        return false;
    int32_t offset = 0;
    if (queue->lpVtbl->getPoint(queue, blockStart ? 0 : points - 1, &offset, value) != kResultOk)
        return false;
    if (blockStart ? offset != 0 : offset <= 0)
        return false;
    // Point `atZero` lies at offset 0; every point from `beyond` on lies later.
    for (int32_t atZero = 0, beyond = points; blockStart && beyond - atZero > 1;) {
        const int32_t middle = atZero + (beyond - atZero) / 2;
        ParamValue candidate = 0.0;
        if (queue->lpVtbl->getPoint(queue, middle, &offset, &candidate) != kResultOk)
            break;
        if (offset == 0) {
            atZero = middle;
            *value = candidate;
        } else {
            beyond = middle;
        }
    }
    return *value == *value; // a NaN cutoff would silence the filter until the next activation
}

} // namespace

// The stream is read and the buffer freed outside the lock, which is held
// only to copy the value. Refused before initialize and after terminate, when
// initialize would throw the value away: the stream is not read.
tresult pluginSetState(void* self, IBStream* stream)
{
    Plugin* plugin = fromIComponent(self);
    if (stream == nullptr || !plugin->initialized)
        return kResultFalse;
    uint8_t* blob = nullptr;
    int64_t length = 0;
    if (stateRead(stream, &blob, &length) != 0)
        return kResultFalse;
    const float value = length == stateBlobSize ? stateBlobDecode(blob) : 0.0f;
    std::free(blob);
    if (length != stateBlobSize || value != value)
        return kResultFalse;
    const auto cutoff = static_cast<float>(paramConstrainPlain(parameterInData[parameterCutoff], value));
    syncWaitLock(plugin->syncLock);
    plugin->stateSynced = 0;
    plugin->syncValues[parameterCutoff] = cutoff;
    plugin->stateLoaded = 1;
    releaseAfterStateCopy(plugin);
    return kResultOk;
}

// The buffer is taken before the lock and written after it. Two saves may
// run at once on different threads; each records its stream under the lock.
tresult pluginGetState(void* self, IBStream* stream)
{
    Plugin* plugin = fromIComponent(self);
    if (stream == nullptr)
        return kResultFalse;
    auto* blob = static_cast<uint8_t*>(std::malloc(stateBlobSize));
    if (blob == nullptr)
        return kResultFalse;
    syncWaitLock(plugin->syncLock);
    plugin->stateStream = stream;
    plugin->stateSynced = 0;
    const float cutoff = plugin->syncValues[parameterCutoff];
    releaseAfterStateCopy(plugin);
    stateBlobEncode(cutoff, blob);
    int32_t written = 0;
    const tresult result = stream->lpVtbl->write(stream, blob, stateBlobSize, &written);
    std::free(blob);
    return result == kResultOk && written == stateBlobSize ? kResultOk : kResultFalse;
}

// Activation reconciles, so it leaves the state synced: no process call runs
// beside it, so no change can be waiting for the next one.
void pluginReconcileState(Plugin* plugin)
{
    syncWaitLock(plugin->syncLock);
    reconcile(plugin);
    syncUnlock(plugin->syncLock);
}

namespace {

// Honest hosts send one queue per parameter; a list that claims more is
// walked no further than this, so that a lying count cannot hold up the audio thread.
constexpr int32_t queueWalkLimit = 64;

// Audio thread: the queues' edge points, mapped, constrained and applied to
// processorValues and the engine where they change the value. Only the shared
// copy needs the lock: with it busy (locked false) a change reaches syncValues
// at the next call that holds it, unless a load made meanwhile wins there. The
// walk ends once every parameter has had its queue.
[[gnu::noinline]] void applyQueues(Plugin* plugin, IParameterChanges* changes, bool blockStart, bool locked)
{
    const int32_t queues = changes->lpVtbl->getParameterCount(changes);
    int32_t found = 0;
    for (int32_t q = 0; q < queues && q < queueWalkLimit && found < parameterCount; ++q) {
        IParamValueQueue* queue = changes->lpVtbl->getParameterData(changes, q);
        ParamValue normalized = 0.0;
        if (queue == nullptr || !edgePoint(queue, blockStart, &normalized))
            continue;
        const int32_t index = parameterIndexOf(queue->lpVtbl->getParameterId(queue));
        if (index < 0)
            continue;
        ++found;
        const ParamDescriptor& entry = parameterInData[index];
        const double plain = paramConstrainPlain(entry, paramNormalizedToPlain(entry, normalized));
        if (plain == plugin->processorValues[index])
            continue;
        const auto value = static_cast<float>(plain);
        plugin->processorValues[index] = value;
        pluginGiveEngine(plugin, index, value);
        if (locked)
            plugin->syncValues[index] = value;
    }
}

} // namespace

// Kept short for the common block, synced and without changes: every
// instruction between the end of one block's samples and the start of the
// next one's delays the next, once the core's window is full of the samples
// still in flight.
void processParams(Plugin* plugin, ProcessData* data, bool blockStart)
{
    const bool locked = syncTryLock(plugin->syncLock);
    if (locked)
        reconcile(plugin);
    if (data->inputParameterChanges != nullptr)
        applyQueues(plugin, data->inputParameterChanges, blockStart, locked);
    if (locked)
        syncUnlock(plugin->syncLock);
}
