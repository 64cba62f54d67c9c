/*
 * Provides the two function tables through which a plug-in reads a block's parameter changes: a
 * list of queues, each with one parameter's points. The interface pointers handed out are the
 * addresses of the host structs themselves, whose first member is the table pointer, and the
 * static functions cast them back. Tests fill the lists through add() and can make getPoint or
 * getParameterData fail while the counts stay truthful.
 */
#include "host/parameter_changes.h"
#include "host/static_unknown.h"

namespace {

ParamQueue* queueOf(void* q) { return static_cast<ParamQueue*>(q); }

ParamID queueId(void* q) { return queueOf(q)->id; }

int32_t queuePointCount(void* q) { return static_cast<int32_t>(queueOf(q)->points.size()); }

tresult queueGetPoint(void* q, int32_t index, int32_t* sampleOffset, ParamValue* value)
{
    ParamQueue* queue = queueOf(q);
    // Counts each call, including those answered with an injected failure or a bad index.
    ++queue->getPointCalls;
    // An injected failure leaves both outputs unwritten.
    if (queue->pointResult != kResultOk)
        return queue->pointResult;
    if (index < 0 || index >= static_cast<int32_t>(queue->points.size()))
        return kInvalidArgument;
    *sampleOffset = queue->points[index].first;
    *value = queue->points[index].second;
    return kResultOk;
}

tresult queueAddPoint(void* q, int32_t sampleOffset, ParamValue value, int32_t* index)
{
    ParamQueue* queue = queueOf(q);
    // Points keep the order in which they were added, with no sorting by offset, so the index
    // reported is that of the last element.
    queue->points.emplace_back(sampleOffset, value);
    if (index != nullptr)
        *index = static_cast<int32_t>(queue->points.size()) - 1;
    return kResultOk;
}

constexpr IParamValueQueueVtbl paramQueueVtbl = {
    .unknown = hostStaticUnknown,
    .getParameterId = queueId,
    .getPointCount = queuePointCount,
    .getPoint = queueGetPoint,
    .addPoint = queueAddPoint,
};

ParameterChanges* changesOf(void* c) { return static_cast<ParameterChanges*>(c); }

int32_t changesCount(void* c) { return static_cast<int32_t>(changesOf(c)->queues.size()); }

IParamValueQueue* changesData(void* c, int32_t index)
{
    ParameterChanges* changes = changesOf(c);
    // With nullQueues set, changesCount still reports the queues, so a plug-in meets null at an
    // index it was told is valid.
    if (changes->nullQueues || index < 0 || index >= static_cast<int32_t>(changes->queues.size()))
        return nullptr;
    return reinterpret_cast<IParamValueQueue*>(&changes->queues[index]);
}

IParamValueQueue* changesAdd(void* c, const ParamID* id, int32_t* index)
{
    ParameterChanges* changes = changesOf(c);
    // Appends a queue even when one with this id exists. The pointer returned below stays valid
    // through later additions, since a deque does not move its elements when it grows at the end.
    changes->add(*id, {});
    if (index != nullptr)
        *index = static_cast<int32_t>(changes->queues.size()) - 1;
    return reinterpret_cast<IParamValueQueue*>(&changes->queues.back());
}

constexpr IParameterChangesVtbl parameterChangesVtbl = {
    .unknown = hostStaticUnknown,
    .getParameterCount = changesCount,
    .getParameterData = changesData,
    .addParameterData = changesAdd,
};

} // namespace

ParamQueue::ParamQueue(ParamID queueId, std::vector<std::pair<int32_t, ParamValue>> queuePoints)
    : lpVtbl(&paramQueueVtbl), id(queueId), points(std::move(queuePoints))
{
}

ParameterChanges::ParameterChanges() : lpVtbl(&parameterChangesVtbl) {}

ParamQueue& ParameterChanges::add(ParamID id, std::vector<std::pair<int32_t, ParamValue>> points)
{
    // Built in place, because a ParamQueue can be neither copied nor moved.
    return queues.emplace_back(id, std::move(points));
}
