// The LV2 plug-in: one instance per instantiate, its ports and the run call.
// The cutoff is the control port's value in Hz, read at each run as a change
// at the block's start; hosts save the port, so there is no state extension.
// instantiate, activate, deactivate, cleanup: the host's instantiation
// class, never beside run. connect_port and run: the audio class; run
// allocates nothing, makes no system call and never waits.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <lv2/core/lv2.h>
#include <new>

#include "dsp/float_env.h"
#include "lv2/lv2_ports.h"
#include "shared/filter_state.h"

namespace {

struct Lv2Plugin {
    FilterFields filter;
    float sampleRate;
    uint8_t active; // between activate and deactivate
    const float* input;
    float* output;
    const float* cutoff;
};

// Refused for a rate that is not a finite positive float; features are not needed.
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*)
{
    const auto rate = static_cast<float>(sampleRate);
    if (!(rate > 0.0f && rate <= std::numeric_limits<float>::max()))
        return nullptr;
    void* memory = std::malloc(sizeof(Lv2Plugin));
    if (memory == nullptr)
        return nullptr;
    auto* plugin = new (memory) Lv2Plugin{};
    filterSetDefaults(&plugin->filter);
    plugin->sampleRate = rate;
    return plugin;
}

// A port index outside the table connects nothing.
void connectPort(LV2_Handle instance, uint32_t port, void* data)
{
    auto* plugin = static_cast<Lv2Plugin*>(instance);
    switch (port) {
    case lv2PortInput: plugin->input = static_cast<const float*>(data); break;
    case lv2PortOutput: plugin->output = static_cast<float*>(data); break;
    case lv2PortCutoff: plugin->cutoff = static_cast<const float*>(data); break;
    default: break;
    }
}

void activate(LV2_Handle instance)
{
    auto* plugin = static_cast<Lv2Plugin*>(instance);
    filterActivate(&plugin->filter, plugin->sampleRate);
    plugin->active = 1;
}

// Before activation the output (where there is one) is silence. The control
// port is read whenever the instance is active, as VST 3 and CLAP take their
// changes in every block; without it the cutoff stays. Without both audio
// ports the output is silence.
void run(LV2_Handle instance, uint32_t sampleCount)
{
    auto* plugin = static_cast<Lv2Plugin*>(instance);
    if (sampleCount > INT32_MAX)
        return;
    const bool playable = plugin->active && plugin->input != nullptr && plugin->output != nullptr;
    if (!playable && plugin->output != nullptr)
        std::memset(plugin->output, 0, sampleCount * sizeof(float));
    if (!plugin->active)
        return;
    const FloatControl savedFloatControl = enterFloatBlockMode();
    FilterFields* filter = &plugin->filter;
    // No state is loaded or saved beside run (the host keeps the port), so
    // the values are the audio thread's alone: nothing to lock or reconcile.
    if (plugin->cutoff != nullptr)
        filterEdgeChangePlain(filter, parameterCutoff, *plugin->cutoff, true);
    if (playable)
        filterRun(filter, plugin->input, plugin->output, static_cast<int32_t>(sampleCount));
    leaveFloatBlockMode(savedFloatControl);
}

void deactivate(LV2_Handle instance) { static_cast<Lv2Plugin*>(instance)->active = 0; }

void cleanup(LV2_Handle instance) { std::free(instance); }

const void* extensionData(const char*) { return nullptr; }

constexpr LV2_Descriptor descriptor = {
    .URI = lv2PluginUri,
    .instantiate = instantiate,
    .connect_port = connectPort,
    .activate = activate,
    .run = run,
    .deactivate = deactivate,
    .cleanup = cleanup,
    .extension_data = extensionData,
};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &descriptor : nullptr; }
