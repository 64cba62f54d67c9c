// The edit controller's heap record. It describes and converts the parameter
// and follows the component's state; it never talks to the component.
#pragma once

#include <cstdint>

#include "vst3/abi/controller.h"
#include "engine/params.h"
#include "vst3/shared_unknown.h"

struct Controller {
    const IEditControllerVtbl* vtblIEditController; // the record's address is its identity
    const IMidiMappingVtbl* vtblIMidiMapping;
    std::atomic<uint32_t> refCount;
    FUnknown* context; // held without a reference; a second initialize is refused while it is set
    double plainValues[parameterCount]; // always constrained, or the default
    IComponentHandler* handler;         // one counted reference, or null
    uint8_t initialized; // between initialize (any context, a null one included) and terminate
};

inline constexpr int controllerSlotIEditController = slotAt(offsetof(Controller, vtblIEditController));
inline constexpr int controllerSlotIMidiMapping = slotAt(offsetof(Controller, vtblIMidiMapping));
static_assert(controllerSlotIEditController == 0 && controllerSlotIMidiMapping == 1);
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && offsetof(Controller, refCount) == 2 * sizeof(void*));

// What the controller answers, for its queries and its creation alike:
// FUnknown and IPluginBase with its first interface, IEditController. A host
// asks for IMidiMapping of a controller it has; it is not created as one.
inline constexpr InterfaceEntry controllerInterfaces[] = {
    {&Steinberg_FUnknown_iid, controllerSlotIEditController},
    {&Steinberg_IPluginBase_iid, controllerSlotIEditController},
    {&Steinberg_Vst_IEditController_iid, controllerSlotIEditController},
    {&Steinberg_Vst_IMidiMapping_iid, controllerSlotIMidiMapping, false},
};

extern const IEditControllerVtbl controllerVtblIEditController;
extern const IMidiMappingVtbl controllerVtblIMidiMapping;

// Every parameter at its default plain value; at creation and at initialize.
void controllerSetDefaults(Controller* controller);
