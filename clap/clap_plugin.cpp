// The instance: creation, lifecycle, extensions, audio ports and latency.
// Only reset meets the audio thread's data outside process; activation waits
// for the state lock to take a pending load before it resets the engine.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "clap/clap_plugin.h"

namespace {

// [main-thread]. A second init changes nothing.
bool pluginInit(const clap_plugin_t* plugin)
{
    ClapPlugin* record = clapRecord(plugin);
    if (record == nullptr)
        return false;
    record->initialized = 1;
    return true;
}

// [main-thread & !active]: frees the record; the host's pointer is dead after.
void pluginDestroy(const clap_plugin_t* plugin)
{
    ClapPlugin* record = clapRecord(plugin);
    if (record != nullptr)
        std::free(record);
}

// [main-thread & !active]. Refused before init, while active, and for a rate
// that is not a finite positive float; the block sizes are not needed.
// Allocates nothing.
bool pluginActivate(const clap_plugin_t* plugin, double sampleRate, uint32_t, uint32_t)
{
    ClapPlugin* record = clapRecord(plugin);
    const auto rate = static_cast<float>(sampleRate);
    if (record == nullptr || !record->initialized || record->active ||
        !(rate > 0.0f && rate <= std::numeric_limits<float>::max()))
        return false;
    filterActivate(&record->filter, rate);
    record->active = 1;
    return true;
}

// [main-thread & active].
void pluginDeactivate(const clap_plugin_t* plugin)
{
    if (ClapPlugin* record = clapRecord(plugin))
        record->active = 0;
}

// [audio-thread & active & !processing]: refused while inactive. Processing
// needs nothing more than activation, so process does not ask for it.
bool pluginStartProcessing(const clap_plugin_t* plugin)
{
    ClapPlugin* record = clapRecord(plugin);
    return record != nullptr && record->active;
}

// [audio-thread & active & processing].
void pluginStopProcessing(const clap_plugin_t*) {}

// [audio-thread & active]: the history cleared, the cutoff kept; as after an
// activation, changes jump until the next sample. Ignored while inactive.
void pluginReset(const clap_plugin_t* plugin)
{
    ClapPlugin* record = clapRecord(plugin);
    if (record != nullptr && record->active)
        filterReset(&record->filter);
}

// [main-thread]: nothing is ever requested.
void pluginOnMainThread(const clap_plugin_t*) {}

// Audio ports, [main-thread]: one mono input and one mono output, both main
// and each the other's in-place pair (both have id 0).
uint32_t audioPortsCount(const clap_plugin_t*, bool) { return 1; }

bool audioPortsGet(const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    if (index != 0 || info == nullptr)
        return false;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    std::strcpy(info->name, isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 1;
    info->port_type = CLAP_PORT_MONO;
    info->in_place_pair = 0;
    return true;
}

constexpr clap_plugin_audio_ports_t audioPorts = {.count = audioPortsCount, .get = audioPortsGet};

// Latency, [main-thread & (being-activated | active)]: none.
uint32_t latencyGet(const clap_plugin_t*) { return 0; }

constexpr clap_plugin_latency_t latency = {.get = latencyGet};

// [thread-safe]: a null id, or one not offered, gives null.
const void* pluginGetExtension(const clap_plugin_t*, const char* id)
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &clapParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &clapState;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
        return &latency;
    return nullptr;
}

} // namespace

ClapPlugin* clapRecord(const clap_plugin_t* plugin)
{
    return plugin != nullptr ? static_cast<ClapPlugin*>(plugin->plugin_data) : nullptr;
}

// The record cleared and given the defaults, so that a host calling anything
// before init meets them, never the heap's leftovers.
const clap_plugin_t* clapCreatePlugin()
{
    void* memory = std::malloc(sizeof(ClapPlugin));
    if (memory == nullptr)
        return nullptr;
    auto* record = new (memory) ClapPlugin{};
    record->plugin = {
        .desc = &clapDescriptor,
        .plugin_data = record,
        .init = pluginInit,
        .destroy = pluginDestroy,
        .activate = pluginActivate,
        .deactivate = pluginDeactivate,
        .start_processing = pluginStartProcessing,
        .stop_processing = pluginStopProcessing,
        .reset = pluginReset,
        .process = clapProcess,
        .get_extension = pluginGetExtension,
        .on_main_thread = pluginOnMainThread,
    };
    filterSetDefaults(&record->filter);
    return &record->plugin;
}
