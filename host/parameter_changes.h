// Host side: parameter change queues as a host hands them to process().
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "vst3/abi/processor.h"

struct ParamQueue {
    const IParamValueQueueVtbl* lpVtbl;
    ParamID id;
    std::vector<std::pair<int32_t, ParamValue>> points; // sample offset, normalized value
    tresult pointResult = kResultOk; // what getPoint answers
    int32_t getPointCalls = 0;

    ParamQueue(ParamID id, std::vector<std::pair<int32_t, ParamValue>> points);
    ParamQueue(const ParamQueue&) = delete;
    ParamQueue& operator=(const ParamQueue&) = delete;
};

struct ParameterChanges {
    const IParameterChangesVtbl* lpVtbl;
    std::deque<ParamQueue> queues; // stable addresses
    bool nullQueues = false;       // getParameterData answers null

    ParameterChanges();
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    ParamQueue& add(ParamID id, std::vector<std::pair<int32_t, ParamValue>> points);
    IParameterChanges* changes() { return reinterpret_cast<IParameterChanges*>(this); }
};
