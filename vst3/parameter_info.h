// The parameter as the host sees it: one prefilled ParameterInfo per entry of
// parameterInData, in the same order.
#pragma once

#include "vst3/abi/controller.h"
#include "engine/params.h"
#include "shared/plugin_description.h"


extern const ParameterInfo parameterInfo[parameterCount];

// The table index of a parameter id, or -1. Any thread.
inline int32_t parameterIndexOf(ParamID id)
{
    for (int32_t i = 0; i < parameterCount; ++i)
        if (parameterInfo[i].id == id)
            return i;
    return -1;
}
