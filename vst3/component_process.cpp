// The process call: audio thread. It allocates nothing, makes no system call
// and never waits; the state lock is only tried, inside processParams.
#include <cstring>

#include "dsp/float_env.h"
#include "vst3/plugin.h"

namespace {

// The first channel buffer of all the buses, in bus order, or null. Only one
// channel each way is used, so nothing is written past the channel tables.
float* firstChannel(const AudioBusBuffers* buses, int32_t count)
{
    for (int32_t b = 0; buses != nullptr && b < count; ++b)
        if (buses[b].numChannels >= 1)
            return buses[b].channelBuffers32 != nullptr ? buses[b].channelBuffers32[0] : nullptr;
    return nullptr;
}

// Zeros in every output channel that exists but `filled` (null: in all of
// them), at the block's sample width. Inputs and the engine stay as they are.
void zeroOutputs(const ProcessData* data, const void* filled, size_t sampleBytes)
{
    if (data->outputs == nullptr || data->numSamples <= 0)
        return;
    const size_t bytes = static_cast<size_t>(data->numSamples) * sampleBytes;
    for (int32_t b = 0; b < data->numOutputs; ++b) {
        const AudioBusBuffers& bus = data->outputs[b];
        for (int32_t c = 0; bus.channelBuffers32 != nullptr && c < bus.numChannels; ++c) {
            void* channel = bus.channelBuffers32[c];
            if (channel != nullptr && channel != filled)
                std::memset(channel, 0, bytes);
        }
    }
}

// Gathers the block's channels; false when the engine must not run on it
// (buses inactive at activation, a missing buffer, a negative length).
bool gatherChannels(Plugin* plugin, const ProcessData* data)
{
    if (!plugin->busesActive)
        return false;
    plugin->inputChannels[0] = firstChannel(data->inputs, data->numInputs);
    plugin->outputChannels[0] = firstChannel(data->outputs, data->numOutputs);
    if (data->numSamples == 0)
        return true;
    return data->numSamples > 0 && plugin->inputChannels[0] != nullptr && plugin->outputChannels[0] != nullptr;
}

} // namespace

// Only 32-bit blocks are filtered: a block of another sample size is
// answered with kResultFalse, its outputs zeroed where the width is known.
// Parameter changes are taken either way.
tresult pluginProcess(void* self, ProcessData* data)
{
    if (data == nullptr)
        return kInvalidArgument;
    Plugin* plugin = recordFromInterface<Plugin, pluginSlotIAudioProcessor>(self);
    const FloatControl savedFloatControl = enterFloatBlockMode();

    processParams(plugin, data, true);
    if (data->symbolicSampleSize != kSample32) {
        if (data->symbolicSampleSize == kSample64)
            zeroOutputs(data, nullptr, sizeof(double));
    } else if (gatherChannels(plugin, data)) {
        filterRun(plugin, plugin->inputChannels[0], plugin->outputChannels[0], data->numSamples);
        zeroOutputs(data, plugin->outputChannels[0], sizeof(float));
    } else {
        zeroOutputs(data, nullptr, sizeof(float));
    }
    processParams(plugin, data, false);

    leaveFloatBlockMode(savedFloatControl);
    return data->symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}
