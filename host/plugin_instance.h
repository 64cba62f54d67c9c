// Host side: one processor component (and optionally its controller) driven
// through the function tables exactly as a host does.
#pragma once

#include <cstdint>

#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/processor.h"

class PluginInstance {
public:
    explicit PluginInstance(IPluginFactory3* factory) : factory_(factory) {}
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;
    ~PluginInstance() { release(); }

    // createInstance(component class, IComponent), initialize, query IAudioProcessor.
    bool create();
    // createInstance(the component's controller class, IEditController), initialize.
    bool createController();
    // terminate and release whatever was created.
    void release();

    // Both buses active, setupProcessing at the rate, setActive(true), then
    // setProcessing(true), as hosts start a plug-in.
    bool activate(double sampleRate, int32_t maxBlock = 4096);
    // setProcessing(false), then setActive(false).
    tresult deactivate();
    // IAudioProcessor setProcessing; false unless kResultOk or kNotImplemented.
    bool setProcessing(TBool state);

    // One mono block through process(); in may equal out.
    tresult process(const float* in, float* out, int32_t numSamples, IParameterChanges* changes = nullptr);

    tresult setState(float cutoffHz);
    // kResultOk and the saved cutoff, or the failure code (kResultFalse for a
    // save that is not 4 bytes).
    tresult getState(float* cutoffHz);

    IComponent* component() const { return component_; }
    IAudioProcessor* processor() const { return processor_; }
    IEditController* controller() const { return controller_; }

private:
    IPluginFactory3* factory_;
    IComponent* component_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
    IEditController* controller_ = nullptr;
};
