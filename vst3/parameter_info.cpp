#include "vst3/parameter_info.h"

#include <iterator>

namespace {

// The description's ASCII text in a UTF-16 field, zero-filled after it.
void copyText(String128& field, const char* text)
{
    for (size_t i = 0; i + 1 < std::size(field) && text[i] != '\0'; ++i)
        field[i] = static_cast<TChar>(text[i]);
}

ParameterInfo describe(int32_t index)
{
    const ParameterDescription& parameter = parameterDescriptions[index];
    ParameterInfo info{};
    info.id = parameter.id;
    copyText(info.title, parameter.name);
    copyText(info.shortTitle, parameter.name);
    copyText(info.units, parameter.units);
    info.stepCount = 0;
    info.defaultNormalizedValue = paramDefaultNormalized(parameterInData[index]);
    info.unitId = kRootUnitId;
    info.flags = kCanAutomate;
    return info;
}

} // namespace

// Filled as the module loads: the default's normalized value is computed
// from the plain one, with the platform's log.
static_assert(parameterCount == 1, "one record per parameter");
const ParameterInfo parameterInfo[parameterCount] = {describe(parameterCutoff)};
