// The audio processor component: identity, lifecycle, buses and arrangements
// (each slot's thread and stage in vst3/abi/). None of these runs beside
// process, and only setActive meets the audio thread's data: it waits for the
// state lock to take a pending load before it resets the engine. The state
// save and load, which may run beside process, are in component_state.cpp.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "vst3/ids.h"
#include "vst3/plugin.h"

namespace {

// The last release frees the record and nothing else: no terminate, no context release.
void pluginDestroy(Plugin*) {}

// The one query routine: every interface answers every query the same way,
// from pluginInterfaces.
tresult pluginQueryInterface(Plugin* plugin, const TUID iid, void** obj)
{
    return queryRecordInterface(plugin, pluginInterfaces, iid, obj);
}

// Each interface's FUnknown entries step back to the record from its own slot.
using IComponentUnknown = SharedUnknown<Plugin, pluginSlotIComponent, pluginQueryInterface, pluginDestroy>;
using IAudioProcessorUnknown = SharedUnknown<Plugin, pluginSlotIAudioProcessor, pluginQueryInterface, pluginDestroy>;
using IProcessContextRequirementsUnknown =
    SharedUnknown<Plugin, pluginSlotIProcessContextRequirements, pluginQueryInterface, pluginDestroy>;

constexpr auto pluginIComponentQueryInterface = IComponentUnknown::queryInterface;
constexpr auto pluginIComponentAddRef = IComponentUnknown::addRef;
constexpr auto pluginIComponentRelease = IComponentUnknown::release;
constexpr auto pluginIAudioProcessorQueryInterface = IAudioProcessorUnknown::queryInterface;
constexpr auto pluginIAudioProcessorAddRef = IAudioProcessorUnknown::addRef;
constexpr auto pluginIAudioProcessorRelease = IAudioProcessorUnknown::release;
constexpr auto pluginIProcessContextRequirementsQueryInterface = IProcessContextRequirementsUnknown::queryInterface;
constexpr auto pluginIProcessContextRequirementsAddRef = IProcessContextRequirementsUnknown::addRef;
constexpr auto pluginIProcessContextRequirementsRelease = IProcessContextRequirementsUnknown::release;

Plugin* fromIComponent(void* self) { return recordFromInterface<Plugin, pluginSlotIComponent>(self); }
Plugin* fromIAudioProcessor(void* self) { return recordFromInterface<Plugin, pluginSlotIAudioProcessor>(self); }

constexpr BusInfo busInfoAudioInput = {kAudio, kInput, 1, u"Input", kMain, kDefaultActive};
constexpr BusInfo busInfoAudioOutput = {kAudio, kOutput, 1, u"Output", kMain, kDefaultActive};

const BusInfo* audioBus(MediaType type, BusDirection dir, int32_t index)
{
    if (type != kAudio || index != 0)
        return nullptr;
    return dir == kInput ? &busInfoAudioInput : dir == kOutput ? &busInfoAudioOutput : nullptr;
}

void releaseEngineMemory(Plugin* plugin)
{
    std::free(plugin->engineMemory);
    plugin->engineMemory = nullptr;
}

// IComponent (setState and getState: component_state.cpp).

tresult pluginInitialize(void* self, FUnknown* context)
{
    Plugin* plugin = fromIComponent(self);
    if (plugin->context != nullptr)
        return kResultFalse;
    plugin->context = context;
    pluginSetDefaults(plugin);
    plugin->initialized = 1;
    return kResultOk;
}

tresult pluginTerminate(void* self)
{
    Plugin* plugin = fromIComponent(self);
    plugin->context = nullptr;
    plugin->initialized = 0;
    releaseEngineMemory(plugin);
    return kResultOk;
}

tresult pluginGetControllerClassId(void* self, TUID classId)
{
    (void)self;
    if (classId == nullptr)
        return kResultFalse;
    std::memcpy(classId, dataControllerCID.data(), dataControllerCID.size());
    return kResultOk;
}

tresult pluginSetIoMode(void*, IoMode) { return kNotImplemented; }

int32_t pluginGetBusCount(void*, MediaType type, BusDirection dir)
{
    return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult pluginGetBusInfo(void*, MediaType type, BusDirection dir, int32_t index, BusInfo* bus)
{
    const BusInfo* info = audioBus(type, dir, index);
    if (info == nullptr || bus == nullptr)
        return kInvalidArgument;
    *bus = *info;
    return kResultOk;
}

tresult pluginGetRoutingInfo(void*, RoutingInfo*, RoutingInfo*) { return kNotImplemented; }

// The flags count only from the next activation.
tresult pluginActivateBus(void* self, MediaType type, BusDirection dir, int32_t index, TBool state)
{
    Plugin* plugin = fromIComponent(self);
    if (audioBus(type, dir, index) == nullptr)
        return kInvalidArgument;
    (dir == kInput ? plugin->inputBusActive : plugin->outputBusActive) = state;
    return kResultOk;
}

// Activation binds the engine to the sample rate and resets it; it allocates
// nothing. A state loaded while inactive is taken first, so that the first
// block starts on the loaded cutoff instead of gliding there.
tresult pluginSetActive(void* self, TBool state)
{
    Plugin* plugin = fromIComponent(self);
    releaseEngineMemory(plugin);
    if (!state)
        return kResultOk;
    plugin->busesActive = plugin->inputBusActive && plugin->outputBusActive ? 1 : 0;
    filterActivate(plugin, plugin->sampleRate);
    return kResultOk;
}

// IAudioProcessor (process: component_process.cpp).

// One mono input and one mono output is the only arrangement; nothing is stored.
tresult pluginSetBusArrangements(void*, SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                                 int32_t numOuts)
{
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    const bool monoInMonoOut =
        numIns == 1 && numOuts == 1 && inputs[0] == kSpeakerArrMono && outputs[0] == kSpeakerArrMono;
    return monoInMonoOut ? kResultOk : kResultFalse;
}

tresult pluginGetBusArrangement(void*, BusDirection dir, int32_t index, SpeakerArrangement* arr)
{
    if ((dir != kInput && dir != kOutput) || index != 0 || arr == nullptr)
        return kInvalidArgument;
    *arr = kSpeakerArrMono;
    return kResultOk;
}

tresult pluginCanProcessSampleSize(void*, int32_t symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultOk : kNotImplemented;
}

uint32_t pluginGetLatencySamples(void*) { return 0; }

// Only the sample rate is kept; mode and block size are ignored. A sample size
// other than 32-bit, or a rate that is not a finite positive float, is refused
// and changes nothing.
tresult pluginSetupProcessing(void* self, ProcessSetup* setup)
{
    if (setup == nullptr)
        return kInvalidArgument;
    if (setup->symbolicSampleSize != kSample32)
        return kResultFalse;
    const auto rate = static_cast<float>(setup->sampleRate);
    if (!(rate > 0.0f && rate <= std::numeric_limits<float>::max()))
        return kInvalidArgument;
    fromIAudioProcessor(self)->sampleRate = rate;
    return kResultOk;
}

tresult pluginSetProcessing(void*, TBool) { return kNotImplemented; }

uint32_t pluginGetTailSamples(void*) { return 0; }

// IProcessContextRequirements: reads nothing.

uint32_t pluginGetProcessContextRequirements(void*) { return 0; }

} // namespace

void pluginSetDefaults(Plugin* plugin)
{
    filterSetDefaults(plugin);
    plugin->busesActive = 0;
    plugin->inputBusActive = 0;
    plugin->outputBusActive = 0;
    plugin->engineMemory = nullptr;
}

constexpr IComponentVtbl pluginVtblIComponent = {
    .base = {.unknown = {pluginIComponentQueryInterface, pluginIComponentAddRef, pluginIComponentRelease},
             .initialize = pluginInitialize,
             .terminate = pluginTerminate},
    .getControllerClassId = pluginGetControllerClassId,
    .setIoMode = pluginSetIoMode,
    .getBusCount = pluginGetBusCount,
    .getBusInfo = pluginGetBusInfo,
    .getRoutingInfo = pluginGetRoutingInfo,
    .activateBus = pluginActivateBus,
    .setActive = pluginSetActive,
    .setState = pluginSetState,
    .getState = pluginGetState,
};

constexpr IAudioProcessorVtbl pluginVtblIAudioProcessor = {
    .unknown = {pluginIAudioProcessorQueryInterface, pluginIAudioProcessorAddRef, pluginIAudioProcessorRelease},
    .setBusArrangements = pluginSetBusArrangements,
    .getBusArrangement = pluginGetBusArrangement,
    .canProcessSampleSize = pluginCanProcessSampleSize,
    .getLatencySamples = pluginGetLatencySamples,
    .setupProcessing = pluginSetupProcessing,
    .setProcessing = pluginSetProcessing,
    .process = pluginProcess,
    .getTailSamples = pluginGetTailSamples,
};

constexpr IProcessContextRequirementsVtbl pluginVtblIProcessContextRequirements = {
    .unknown = {pluginIProcessContextRequirementsQueryInterface, pluginIProcessContextRequirementsAddRef,
                pluginIProcessContextRequirementsRelease},
    .getProcessContextRequirements = pluginGetProcessContextRequirements,
};
