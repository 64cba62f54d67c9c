// The edit controller's heap record. It describes and converts the parameter
// and follows the component's state; it never talks to the component.
#pragma once

#include <cstdint>

#include "abi/controller.h"
#include "engine/params.h"

struct Controller {
    const IEditControllerVtbl* vtblIEditController; // the record's address is its identity
    const IMidiMappingVtbl* vtblIMidiMapping;
    uint32_t refCount;
    FUnknown* context; // held without a reference; null: not initialized
    double plainValues[parameterCount]; // always constrained, or the default
    IComponentHandler* handler;         // one counted reference, or null
};

static_assert(offsetof(Controller, vtblIMidiMapping) == sizeof(void*));

extern const IEditControllerVtbl controllerVtblIEditController;
extern const IMidiMappingVtbl controllerVtblIMidiMapping;
