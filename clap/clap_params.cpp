// The parameters extension: the cutoff as a normalized value from 0 to 1,
// mapped as in every format, so that a host's automation curves are the
// same as in VST 3 hosts. Texts are the formats' shared ones. [main-thread],
// but flush (clap_process.cpp).
#include <algorithm>
#include <cstring>

#include "clap/clap_plugin.h"
#include "shared/param_text.h"
#include "shared/plugin_description.h"

namespace {

uint32_t paramsCount(const clap_plugin_t*) { return parameterCount; }

bool paramsGetInfo(const clap_plugin_t*, uint32_t index, clap_param_info_t* info)
{
    if (index != 0 || info == nullptr)
        return false;
    std::memset(info, 0, sizeof *info);
    info->id = cutoffParameter.id;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    std::strcpy(info->name, cutoffParameter.name);
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = paramDefaultNormalized(parameterInData[parameterCutoff]);
    return true;
}

// The value the next save would write, normalized.
bool paramsGetValue(const clap_plugin_t* plugin, clap_id id, double* value)
{
    ClapPlugin* record = clapRecord(plugin);
    if (record == nullptr || id != cutoffParameter.id || value == nullptr)
        return false;
    const float cutoff = filterSavedValue(&record->filter, parameterCutoff);
    *value = paramPlainToNormalized(parameterInData[parameterCutoff], cutoff);
    return true;
}

// False when the text does not fit the host's buffer, which is left as it was.
bool paramsValueToText(const clap_plugin_t*, clap_id id, double value, char* text, uint32_t capacity)
{
    if (id != cutoffParameter.id || text == nullptr)
        return false;
    char formatted[paramTextCapacity];
    cutoffNormalizedToText(value, formatted);
    const size_t bytes = std::strlen(formatted) + 1;
    if (bytes > capacity)
        return false;
    std::memcpy(text, formatted, bytes);
    return true;
}

// A cutoff typed outside the range gives the range's end: hosts take the
// result as a value of the parameter, declared from 0 to 1.
bool paramsTextToValue(const clap_plugin_t*, clap_id id, const char* text, double* value)
{
    double normalized = 0.0;
    if (id != cutoffParameter.id || text == nullptr || value == nullptr || !cutoffTextToNormalized(text, &normalized))
        return false;
    *value = std::clamp(normalized, 0.0, 1.0);
    return true;
}

} // namespace

constexpr clap_plugin_params_t clapParams = {
    .count = paramsCount,
    .get_info = paramsGetInfo,
    .get_value = paramsGetValue,
    .value_to_text = paramsValueToText,
    .text_to_value = paramsTextToValue,
    .flush = clapFlush,
};
