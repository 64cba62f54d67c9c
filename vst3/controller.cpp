// The edit controller. Every operation runs on the host's control thread,
// takes no lock and calls nothing on the host but a handler's addRef/release.
#include <cstdlib>

#include "vst3/controller.h"
#include "vst3/controller_text.h"
#include "vst3/parameter_info.h"
#include "vst3/state_blob.h"

namespace {

const ParamDescriptor& cutoffEntry = parameterInData[parameterCutoff];

void dropHandler(Controller* controller)
{
    IComponentHandler* held = controller->handler;
    controller->handler = nullptr;
    if (held != nullptr)
        held->lpVtbl->unknown.release(held);
}

// A handler still held at the last release is released once.
void controllerDestroy(Controller* controller) { dropHandler(controller); }

// The one query routine, from controllerInterfaces, whichever pointer it came through.
tresult controllerQueryInterface(Controller* controller, const TUID iid, void** obj)
{
    return queryRecordInterface(controller, controllerInterfaces, iid, obj);
}

// Each interface's FUnknown entries step back to the record from its own slot.
using IEditControllerUnknown =
    SharedUnknown<Controller, controllerSlotIEditController, controllerQueryInterface, controllerDestroy>;
using IMidiMappingUnknown =
    SharedUnknown<Controller, controllerSlotIMidiMapping, controllerQueryInterface, controllerDestroy>;

constexpr auto controllerIEditControllerQueryInterface = IEditControllerUnknown::queryInterface;
constexpr auto controllerIEditControllerAddRef = IEditControllerUnknown::addRef;
constexpr auto controllerIEditControllerRelease = IEditControllerUnknown::release;
constexpr auto controllerIMidiMappingQueryInterface = IMidiMappingUnknown::queryInterface;
constexpr auto controllerIMidiMappingAddRef = IMidiMappingUnknown::addRef;
constexpr auto controllerIMidiMappingRelease = IMidiMappingUnknown::release;

Controller* fromIEditController(void* self)
{
    return recordFromInterface<Controller, controllerSlotIEditController>(self);
}

// Lifecycle: control thread. Never calls the host context.

tresult controllerInitialize(void* self, FUnknown* context)
{
    Controller* controller = fromIEditController(self);
    if (controller->context != nullptr)
        return kResultFalse;
    controller->context = context;
    controller->initialized = 1;
    controllerSetDefaults(controller);
    return kResultOk;
}

// The plain value stays; a held handler is released, as the host is done with us.
tresult controllerTerminate(void* self)
{
    Controller* controller = fromIEditController(self);
    controller->context = nullptr;
    controller->initialized = 0;
    dropHandler(controller);
    return kResultOk;
}

// State: control thread; reads the host's stream, never writes it.

// Follows the component's blob: its first 4 bytes, constrained; a NaN is
// refused. Refused before initialize and after terminate too, since initialize
// would throw the value away: nothing is read.
tresult controllerSetComponentState(void* self, IBStream* stream)
{
    Controller* controller = fromIEditController(self);
    if (stream == nullptr || !controller->initialized)
        return kResultFalse;
    uint8_t* blob = nullptr;
    int64_t length = 0;
    if (stateRead(stream, &blob, &length) != 0)
        return kResultFalse;
    float value = 0.0f;
    const bool follows = stateBlobFollows(blob, length, &value);
    std::free(blob);
    if (!follows)
        return kResultFalse;
    controller->plainValues[parameterCutoff] = paramConstrainPlain(cutoffEntry, value);
    return kResultOk;
}

// The controller has no state of its own.
tresult controllerSetState(void*, IBStream*) { return kNotImplemented; }
tresult controllerGetState(void*, IBStream*) { return kNotImplemented; }

// Parameters: control thread; no lock, no host call (the handler is not told).

int32_t controllerGetParameterCount(void*) { return parameterCount; }

tresult controllerGetParameterInfo(void*, int32_t paramIndex, ParameterInfo* info)
{
    if (paramIndex < 0 || paramIndex >= parameterCount || info == nullptr)
        return kResultFalse;
    *info = parameterInfo[paramIndex];
    return kResultOk;
}

tresult controllerGetParamStringByValue(void*, ParamID id, ParamValue valueNormalized, TChar* string)
{
    if (id != cutoffParameter.id || string == nullptr)
        return kResultFalse;
    cutoffNormalizedToText(valueNormalized, string);
    return kResultOk;
}

tresult controllerGetParamValueByString(void*, ParamID id, TChar* string, ParamValue* valueNormalized)
{
    if (id != cutoffParameter.id || string == nullptr || valueNormalized == nullptr)
        return kResultFalse;
    return cutoffTextToNormalized(string, valueNormalized) ? kResultOk : kResultFalse;
}

ParamValue controllerNormalizedParamToPlain(void*, ParamID, ParamValue valueNormalized)
{
    return paramNormalizedToPlain(cutoffEntry, valueNormalized);
}

ParamValue controllerPlainParamToNormalized(void*, ParamID, ParamValue plainValue)
{
    return paramPlainToNormalized(cutoffEntry, plainValue);
}

// Any id reports the cutoff.
ParamValue controllerGetParamNormalized(void* self, ParamID)
{
    return paramPlainToNormalized(cutoffEntry, fromIEditController(self)->plainValues[parameterCutoff]);
}

// A NaN is refused, as the processor skips NaN points; so is any value before
// initialize and after terminate, which initialize would throw away.
tresult controllerSetParamNormalized(void* self, ParamID id, ParamValue value)
{
    Controller* controller = fromIEditController(self);
    if (id != cutoffParameter.id || value != value || !controller->initialized)
        return kResultFalse;
    controller->plainValues[parameterCutoff] =
        paramConstrainPlain(cutoffEntry, paramNormalizedToPlain(cutoffEntry, value));
    return kResultOk;
}

tresult controllerSetComponentHandler(void* self, IComponentHandler* handler)
{
    Controller* controller = fromIEditController(self);
    if (handler == controller->handler)
        return kResultOk;
    dropHandler(controller);
    controller->handler = handler;
    if (handler != nullptr)
        handler->lpVtbl->unknown.addRef(handler);
    return kResultOk;
}

// There is no editor.
void* controllerCreateView(void*, FIDString) { return nullptr; }

// IMidiMapping: no MIDI controller is mapped.
tresult controllerGetMidiControllerAssignment(void*, int32_t, int16_t, CtrlNumber, ParamID*)
{
    return kInvalidArgument;
}

} // namespace

void controllerSetDefaults(Controller* controller)
{
    for (int32_t i = 0; i < parameterCount; ++i)
        controller->plainValues[i] = parameterInData[i].plainDefault;
}

constexpr IEditControllerVtbl controllerVtblIEditController = {
    .base = {.unknown = {controllerIEditControllerQueryInterface, controllerIEditControllerAddRef,
                         controllerIEditControllerRelease},
             .initialize = controllerInitialize,
             .terminate = controllerTerminate},
    .setComponentState = controllerSetComponentState,
    .setState = controllerSetState,
    .getState = controllerGetState,
    .getParameterCount = controllerGetParameterCount,
    .getParameterInfo = controllerGetParameterInfo,
    .getParamStringByValue = controllerGetParamStringByValue,
    .getParamValueByString = controllerGetParamValueByString,
    .normalizedParamToPlain = controllerNormalizedParamToPlain,
    .plainParamToNormalized = controllerPlainParamToNormalized,
    .getParamNormalized = controllerGetParamNormalized,
    .setParamNormalized = controllerSetParamNormalized,
    .setComponentHandler = controllerSetComponentHandler,
    .createView = controllerCreateView,
};

constexpr IMidiMappingVtbl controllerVtblIMidiMapping = {
    .unknown = {controllerIMidiMappingQueryInterface, controllerIMidiMappingAddRef, controllerIMidiMappingRelease},
    .getMidiControllerAssignment = controllerGetMidiControllerAssignment,
};
