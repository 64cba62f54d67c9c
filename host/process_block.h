// Host side: the ProcessData of one block as a host hands it to process().
#pragma once

#include "vst3/abi/processor.h"

inline ProcessData hostProcessData(int32_t numSamples, AudioBusBuffers* inputs, int32_t numInputs,
                                   AudioBusBuffers* outputs, int32_t numOutputs, IParameterChanges* changes)
{
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = numSamples;
    data.numInputs = numInputs;
    data.numOutputs = numOutputs;
    data.inputs = inputs;
    data.outputs = outputs;
    data.inputParameterChanges = changes;
    return data;
}

// One mono input and one mono output: the buses and the ProcessData pointing
// at them, kept together (it points into itself, so it is not copied).
struct MonoBlock {
    float* inChannels[1];
    float* outChannels[1];
    AudioBusBuffers inBus;
    AudioBusBuffers outBus;
    ProcessData data;

    MonoBlock(const float* in, float* out, int32_t numSamples, IParameterChanges* changes)
        : inChannels{const_cast<float*>(in)}, outChannels{out}, inBus{1, 0, {inChannels}}, outBus{1, 0, {outChannels}},
          data(hostProcessData(numSamples, &inBus, 1, &outBus, 1, changes))
    {
    }
    MonoBlock(const MonoBlock&) = delete;
    MonoBlock& operator=(const MonoBlock&) = delete;
};
