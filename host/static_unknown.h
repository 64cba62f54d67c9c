// Host side: the FUnknown slots of a host object that the plug-in never
// queries and that lives as long as its owner: no interfaces, and references
// change nothing.
#pragma once

#include "vst3/abi/base.h"

inline tresult hostNoInterface(void*, const TUID, void** obj)
{
    *obj = nullptr;
    return kNoInterface;
}

inline uint32_t hostStaticReference(void*) { return 1; }

inline constexpr FUnknownVtbl hostStaticUnknown = {hostNoInterface, hostStaticReference, hostStaticReference};
