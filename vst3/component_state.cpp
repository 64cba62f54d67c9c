// State save and load (control thread, also beside process) and the
// block-edge parameter handling that reconciles them with the audio thread
// (audio thread, which only ever tries the lock).
#include <cstdlib>

#include "shared/block_edge.h"
#include "vst3/parameter_info.h"
#include "vst3/plugin.h"
#include "vst3/state_blob.h"

namespace {

Plugin* fromIComponent(void* self) { return recordFromInterface<Plugin, pluginSlotIComponent>(self); }

// Audio thread: the point a queue contributes at this block edge (the rule
// of shared/block_edge.h), as a normalized value, or false when it has none.
// Point 0 decides whether there is one at the block start; the points come
// in offset order, so the last of those at offset 0 is found by halving: a
// queue that claims 2^31 - 1 points costs 32 getPoint calls. A point that
// getPoint refuses counts as a later one.
bool edgePoint(IParamValueQueue* queue, bool blockStart, ParamValue* value)
{
    const int32_t points = queue->lpVtbl->getPointCount(queue);
    if (points <= 0)
        return false;
    int32_t offset = 0;
    if (queue->lpVtbl->getPoint(queue, blockStart ? 0 : points - 1, &offset, value) != kResultOk ||
        (blockStart ? offset != 0 : offset <= 0))
        return false;
    if (blockStart) {
        // The halving's last point found at offset 0 is the last one there.
        ParamValue candidate = 0.0;
        firstBeyond(static_cast<uint64_t>(points - 1), [&](uint64_t i) {
            const bool later =
                queue->lpVtbl->getPoint(queue, static_cast<int32_t>(i + 1), &offset, &candidate) != kResultOk ||
                offset != 0;
            if (!later)
                *value = candidate;
            return later;
        });
    }
    return true;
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
    float value = 0.0f;
    const bool loads = stateBlobLoads(blob, length, &value);
    std::free(blob);
    if (!loads)
        return kResultFalse;
    filterLoad(plugin, parameterCutoff, value);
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
    const float cutoff = filterSavedValue(plugin, parameterCutoff, [&] { plugin->stateStream = stream; });
    stateBlobEncode(cutoff, blob);
    int32_t written = 0;
    const tresult result = stream->lpVtbl->write(stream, blob, stateBlobSize, &written);
    std::free(blob);
    return result == kResultOk && written == stateBlobSize ? kResultOk : kResultFalse;
}

namespace {

// Honest hosts send one queue per parameter; a list that claims more is
// walked no further than this, so that a lying count cannot hold up the audio thread.
constexpr int32_t queueWalkLimit = 64;

// Audio thread: the queues' edge points, each a change at this edge
// (filterEdgeChange). Every queue is walked, in order: a list may hold two
// for one parameter, and then the later one wins.
[[gnu::noinline]] void applyQueues(Plugin* plugin, IParameterChanges* changes, bool blockStart, bool locked)
{
    const int32_t queues = changes->lpVtbl->getParameterCount(changes);
    for (int32_t q = 0; q < queues && q < queueWalkLimit; ++q) {
        IParamValueQueue* queue = changes->lpVtbl->getParameterData(changes, q);
        ParamValue normalized = 0.0;
        if (queue == nullptr || !edgePoint(queue, blockStart, &normalized))
            continue;
        const int32_t index = parameterIndexOf(queue->lpVtbl->getParameterId(queue));
        if (index < 0)
            continue;
        filterEdgeChange(plugin, index, normalized, locked);
    }
}

} // namespace

// Kept short for the common block, synced and without changes: every
// instruction between the end of one block's samples and the start of the
// next one's delays the next, once the core's window is full of the samples
// still in flight.
void processParams(Plugin* plugin, ProcessData* data, bool blockStart)
{
    const bool locked = filterEdgeBegin(plugin);
    if (data->inputParameterChanges != nullptr)
        applyQueues(plugin, data->inputParameterChanges, blockStart, locked);
    filterEdgeEnd(plugin, locked);
}
