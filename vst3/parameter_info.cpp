/*
 * Holds the constant table that parameterIndexOf searches by id; a stepCount of 0 makes Cutoff
 * continuous.
 */
#include "vst3/parameter_info.h"

const ParameterInfo parameterInfo[parameterCount] = {
    {
        .id = cutoffParamId,
        .title = u"Cutoff",
        .shortTitle = u"Cutoff",
        .units = u"Hz",
        .stepCount = 0,
        .defaultNormalizedValue = cutoffDefaultNormalized,
        .unitId = kRootUnitId,
        .flags = kCanAutomate,
    },
};
