#include "vst3/parameter_info.h"

const ParameterInfo parameterInfo[parameterCount] = {
    {
        .id = cutoffParamId,
        .title = u"Cutoff",
        .shortTitle = u"Cutoff",
        .units = u"Hz",
        .stepCount = 0,
        .defaultNormalizedValue = 0.5663233347786729, // the normalized form of 1000 Hz
        .unitId = kRootUnitId,
        .flags = kCanAutomate,
    },
};
