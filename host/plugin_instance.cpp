/*
 * Takes a plug-in through its VST 3 life: create() gets the component and its processor interface,
 * activate() starts it, process() runs blocks, and deactivate() and release() wind it down.
 * createController() and activate() build on a successful create(). Component, processor and
 * controller each hold one reference, given back in release(), and the factory must outlive the
 * calls that use it.
 */
#include "host/plugin_instance.h"

#include <bit>

#include "host/memory_stream.h"
#include "host/process_block.h"

namespace {

// A host context the plug-in may store; it is never called.
FUnknown hostContext = {nullptr};

} // namespace

bool PluginInstance::create()
{
    // Lets create() be called again: the earlier objects are given back before their pointers are
    // overwritten.
    release();
    PClassInfo info{};
    // Takes the factory's first class, index 0, to be the component.
    if (factory_->lpVtbl->factory2.factory.getClassInfo(factory_, 0, &info) != kResultOk)
        return false;
    void* obj = nullptr;
    if (factory_->lpVtbl->factory2.factory.createInstance(factory_, info.cid, Steinberg_Vst_IComponent_iid.data(),
                                                          &obj) != kResultOk)
        return false;
    component_ = static_cast<IComponent*>(obj);
    // The interface is queried after initialize has succeeded; if either fails, release() drops
    // the component, with processor_ still null.
    if (component_->lpVtbl->base.initialize(component_, &hostContext) != kResultOk ||
        component_->lpVtbl->base.unknown.queryInterface(component_, Steinberg_Vst_IAudioProcessor_iid.data(),
                                                        &obj) != kResultOk) {
        release();
        return false;
    }
    processor_ = static_cast<IAudioProcessor*>(obj);
    return true;
}

bool PluginInstance::createController()
{
    if (component_ == nullptr)
        return false;
    TUID cid{};
    void* obj = nullptr;
    if (component_->lpVtbl->getControllerClassId(component_, cid) != kResultOk ||
        factory_->lpVtbl->factory2.factory.createInstance(factory_, cid, Steinberg_Vst_IEditController_iid.data(),
                                                          &obj) != kResultOk)
        return false;
    controller_ = static_cast<IEditController*>(obj);
    // When initialize fails, controller_ stays set, and release() gives it back later.
    return controller_->lpVtbl->base.initialize(controller_, &hostContext) == kResultOk;
}

void PluginInstance::release()
{
    if (controller_ != nullptr) {
        controller_->lpVtbl->base.terminate(controller_);
        controller_->lpVtbl->base.unknown.release(controller_);
        controller_ = nullptr;
    }
    // The processor came from queryInterface on the component, so it has a reference of its own to
    // release but no terminate; that is called once, through the component.
    if (processor_ != nullptr) {
        processor_->lpVtbl->unknown.release(processor_);
        processor_ = nullptr;
    }
    if (component_ != nullptr) {
        component_->lpVtbl->base.terminate(component_);
        component_->lpVtbl->base.unknown.release(component_);
        component_ = nullptr;
    }
}

bool PluginInstance::activate(double sampleRate, int32_t maxBlock)
{
    ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
    const IComponentVtbl* c = component_->lpVtbl;
    // The order matters: VST 3 wants setupProcessing while the component is inactive, and
    // setProcessing(1) after setActive(1). The chain stops at the first failure and does not undo
    // the steps before it.
    return c->activateBus(component_, kAudio, kInput, 0, 1) == kResultOk &&
           c->activateBus(component_, kAudio, kOutput, 0, 1) == kResultOk &&
           processor_->lpVtbl->setupProcessing(processor_, &setup) == kResultOk &&
           c->setActive(component_, 1) == kResultOk && setProcessing(1);
}

tresult PluginInstance::deactivate()
{
    // The result is ignored so that the component is set inactive in any case.
    setProcessing(0);
    return component_->lpVtbl->setActive(component_, 0);
}

// As hosts call it around processing; a plug-in with nothing to start or
// stop there answers kNotImplemented, which is no failure.
bool PluginInstance::setProcessing(TBool state)
{
    const tresult result = processor_->lpVtbl->setProcessing(processor_, state);
    return result == kResultOk || result == kNotImplemented;
}

tresult PluginInstance::process(const float* in, float* out, int32_t numSamples, IParameterChanges* changes)
{
    // Lives on the stack for this one call, so the plug-in may not keep pointers into it.
    MonoBlock block(in, out, numSamples, changes);
    return processor_->lpVtbl->process(processor_, &block.data);
}

tresult PluginInstance::setState(float cutoffHz)
{
    MemoryStream stream(floatBlob(cutoffHz));
    return component_->lpVtbl->setState(component_, stream.stream());
}

tresult PluginInstance::getState(float* cutoffHz)
{
    MemoryStream stream;
    const tresult result = component_->lpVtbl->getState(component_, stream.stream());
    if (result != kResultOk)
        return result;
    // Checked before decoding, since floatFromBlob reads bytes 0 to 3 without looking at the size.
    if (stream.bytes.size() != 4)
        return kResultFalse; // a save of another length is no cutoff
    *cutoffHz = floatFromBlob(stream.bytes);
    return kResultOk;
}
