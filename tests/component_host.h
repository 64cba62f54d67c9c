// A minimal host for the component tests: it creates the component through
// the factory and drives it only through its interface tables. Beside it, a
// reference engine that runs the same filter directly, so that tests can tell
// from the audio alone which cutoff targets the component applied and when.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "vst3/abi/factory.h"
#include "vst3/abi/processor.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "host/memory_stream.h"
#include "host/parameter_changes.h"
#include "vst3/plugin.h"
#include "host/plugin_instance.h"
#include "host/process_block.h"
#include "tests/support/test_support.h"

extern "C" IPluginFactory3* GetPluginFactory();

// A host context the component may keep; it is never called.
inline FUnknown testHostContext = {nullptr};

// The class identifier the factory lists at index.
inline std::vector<char> factoryClassId(int32_t index)
{
    IPluginFactory3* factory = GetPluginFactory();
    PClassInfo info{};
    EXPECT_EQ(factory->lpVtbl->factory2.factory.getClassInfo(factory, index, &info), kResultOk);
    return {info.cid, info.cid + 16};
}

// A new component, one reference, asked for through iid; null on failure.
inline void* createComponent(const StoredUid& iid)
{
    IPluginFactory3* factory = GetPluginFactory();
    void* obj = nullptr;
    const std::vector<char> cid = factoryClassId(0);
    if (factory->lpVtbl->factory2.factory.createInstance(factory, cid.data(), iid.data(), &obj) != kResultOk)
        return nullptr;
    return obj;
}

// The shared count as the host can learn it: addRef answers the new count.
inline uint32_t refCountOf(void* unknown)
{
    auto* u = static_cast<FUnknown*>(unknown);
    const uint32_t raised = u->lpVtbl->addRef(u);
    u->lpVtbl->release(u);
    return raised - 1;
}

// The filter run directly: initialized as the component initializes it.
struct ReferenceEngine {
    Engine engine{};

    explicit ReferenceEngine(float sampleRate = 48000.0f)
    {
        engineInit(engine);
        engineSetParameter(engine, parameterCutoff, 1000.0f);
        activate(sampleRate);
    }
    void activate(float sampleRate)
    {
        engineSetSampleRate(engine, sampleRate);
        engineReset(engine);
    }
    void target(float hz) { engineSetParameter(engine, parameterCutoff, hz); }
    // A change that arrives after activation and before the first sample: no glide.
    void startAt(float hz)
    {
        target(hz);
        engineSettle(engine);
    }
    std::vector<float> run(const std::vector<float>& input)
    {
        std::vector<float> out(input.size());
        engineProcess(engine, input.data(), out.data(), static_cast<int32_t>(input.size()));
        return out;
    }
};

// One component, initialized, reached through its IComponent and
// IAudioProcessor pointers as a host holds them: the host side of host/
// (PluginInstance) on the module's code linked into the test, with the
// record's fields in reach for the facts only they show.
class ComponentHost {
public:
    ComponentHost() : instance(GetPluginFactory())
    {
        initialized = instance.create();
        component = instance.component();
        processor = instance.processor();
    }

    bool ready() const { return component != nullptr && processor != nullptr && initialized; }

    tresult activateBus(BusDirection dir, TBool state)
    {
        return component->lpVtbl->activateBus(component, kAudio, dir, 0, state);
    }
    tresult setupProcessing(double sampleRate)
    {
        ProcessSetup setup{kRealtime, kSample32, 4096, sampleRate};
        return processor->lpVtbl->setupProcessing(processor, &setup);
    }
    tresult setActive(TBool state) { return component->lpVtbl->setActive(component, state); }

    // Both buses on, the rate set up, active and processing, as PluginInstance starts it.
    void activate(double sampleRate = 48000.0) { EXPECT_TRUE(instance.activate(sampleRate)); }

    tresult process(ProcessData& data) { return processor->lpVtbl->process(processor, &data); }

    // One mono block through separate buffers (or in place when in is null).
    std::vector<float> run(const std::vector<float>& input, ParameterChanges* changes = nullptr)
    {
        std::vector<float> in = input;
        std::vector<float> out(input.size(), 99.0f);
        float* inChannels[1] = {in.data()};
        float* outChannels[1] = {out.data()};
        AudioBusBuffers inBus{1, 0, inChannels};
        AudioBusBuffers outBus{1, 0, outChannels};
        ProcessData data = block(static_cast<int32_t>(input.size()), &inBus, &outBus, changes);
        EXPECT_EQ(process(data), kResultOk);
        EXPECT_EQ(in, input) << "the input buffer was written";
        return out;
    }

    static ProcessData block(int32_t numSamples, AudioBusBuffers* in, AudioBusBuffers* out,
                             ParameterChanges* changes = nullptr, int32_t numIns = 1, int32_t numOuts = 1)
    {
        return hostProcessData(numSamples, in, numIns, out, numOuts, changes != nullptr ? changes->changes() : nullptr);
    }

    tresult loadBytes(std::vector<uint8_t> bytes)
    {
        MemoryStream stream(std::move(bytes));
        return component->lpVtbl->setState(component, stream.stream());
    }
    tresult load(float hz) { return instance.setState(hz); }

    // The saved cutoff; fails the test if the save fails.
    float saved()
    {
        float hz = -1.0f;
        EXPECT_EQ(instance.getState(&hz), kResultOk);
        return hz;
    }

    // The record itself, for the few facts only its fields show.
    Plugin& record() { return *reinterpret_cast<Plugin*>(component); }

    PluginInstance instance;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    bool initialized = false;
};
