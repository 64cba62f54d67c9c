// The audio processor component's heap record and the operations its three
// interface tables share across files.
#pragma once

#include <atomic>
#include <cstdint>

#include "vst3/abi/processor.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "shared/filter_state.h"
#include "vst3/shared_unknown.h"

struct Plugin {
    const IComponentVtbl* vtblIComponent; // the record's address is its IComponent pointer
    const IAudioProcessorVtbl* vtblIAudioProcessor;
    const IProcessContextRequirementsVtbl* vtblIProcessContextRequirements;
    std::atomic<uint32_t> refCount;
    FUnknown* context; // held without a reference; a second initialize is refused while it is set
    Engine engine;
    float sampleRate = 44100.0f; // until the first setupProcessing, so an early activation stays finite
    // The values, the lock and the sync rule as every format has them (the
    // fields of FilterFields, shared/filter_state.h).
    float processorValues[parameterCount]; // owned by the audio thread
    float syncValues[parameterCount];      // under syncLock
    std::atomic<uint8_t> syncLock;
    uint8_t stateSynced; // under syncLock
    uint8_t stateLoaded; // under syncLock
    float* inputChannels[1];
    float* outputChannels[1];
    uint8_t busesActive; // both buses were active at the last activation
    uint8_t settleChanges; // the settle rule, shared/filter_state.h
    uint8_t inputBusActive;
    uint8_t outputBusActive;
    // Always null: the engine needs no memory of its own. setActive and
    // terminate free it all the same, so that an engine that took some
    // could not leak it.
    void* engineMemory;
    IBStream* stateStream; // the save in progress; written under syncLock, as two saves may overlap
    // Set by initialize, whatever context it is given (a null one included),
    // cleared by terminate: values given outside it would be thrown away by
    // the next initialize, so they are refused.
    uint8_t initialized;
};

inline constexpr int pluginSlotIComponent = slotAt(offsetof(Plugin, vtblIComponent));
inline constexpr int pluginSlotIAudioProcessor = slotAt(offsetof(Plugin, vtblIAudioProcessor));
inline constexpr int pluginSlotIProcessContextRequirements = slotAt(offsetof(Plugin, vtblIProcessContextRequirements));
static_assert(pluginSlotIComponent == 0 && pluginSlotIAudioProcessor == 1 && pluginSlotIProcessContextRequirements == 2);
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && offsetof(Plugin, refCount) == 3 * sizeof(void*));

// What the component answers, for its queries and its creation alike:
// FUnknown and IPluginBase with its first interface, IComponent.
inline constexpr InterfaceEntry pluginInterfaces[] = {
    {&Steinberg_FUnknown_iid, pluginSlotIComponent},
    {&Steinberg_IPluginBase_iid, pluginSlotIComponent},
    {&Steinberg_Vst_IComponent_iid, pluginSlotIComponent},
    {&Steinberg_Vst_IAudioProcessor_iid, pluginSlotIAudioProcessor},
    {&Steinberg_Vst_IProcessContextRequirements_iid, pluginSlotIProcessContextRequirements},
};

extern const IComponentVtbl pluginVtblIComponent;
extern const IAudioProcessorVtbl pluginVtblIAudioProcessor;
extern const IProcessContextRequirementsVtbl pluginVtblIProcessContextRequirements;

// Every field but the tables, the count, the context and the sample rate as
// initialize leaves it: default values, lock free, buses inactive. Control thread.
void pluginSetDefaults(Plugin* plugin);

// IComponent setState and getState; control thread, wait for syncLock.
tresult pluginSetState(void* self, IBStream* stream);
tresult pluginGetState(void* self, IBStream* stream);

// Audio thread, at both edges of every block: reconciles with state loads and
// saves when it gets syncLock, then applies the queues' edge points. Never waits.
void processParams(Plugin* plugin, ProcessData* data, bool blockStart);

// IAudioProcessor process; audio thread.
tresult pluginProcess(void* self, ProcessData* data);
