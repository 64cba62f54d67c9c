#include "engine/params.h"

#include <cfloat>
#include <cmath>

const ParamDescriptor parameterInData[parameterCount] = {
    // Cutoff: 20 Hz to 20 kHz, logarithmic, default 1 kHz.
    {0, 20.0, 20000.0, 1000.0, paramFlagLogarithmic, 6.907755278982137},
};

double paramNormalizedToPlain(const ParamDescriptor& entry, double normalized)
{
    if (entry.flags & paramFlagLogarithmic)
        return std::exp(normalized * entry.logSpan) * entry.plainMin;
    return normalized * (entry.plainMax - entry.plainMin) + entry.plainMin;
}

double paramPlainToNormalized(const ParamDescriptor& entry, double plain)
{
    if (entry.flags & paramFlagLogarithmic) {
        double ratio = plain / entry.plainMin;
        if (ratio <= 0.0)
            ratio = DBL_TRUE_MIN; // the logarithm has no finite value there
        return std::log(ratio) / entry.logSpan;
    }
    return (plain - entry.plainMin) / (entry.plainMax - entry.plainMin);
}

double paramDefaultNormalized(const ParamDescriptor& entry) { return paramPlainToNormalized(entry, entry.plainDefault); }

namespace {

// Rounds halves away from zero; saturates outside the 32-bit range and maps NaN to 0,
// where converting to int32_t would be undefined.
double roundToInt32(double value)
{
    const double shifted = value >= 0.0 ? value + 0.5 : value + -0.5;
    if (!(shifted > -2147483649.0))
        return std::isnan(shifted) ? 0.0 : -2147483648.0;
    if (!(shifted < 2147483648.0))
        return 2147483647.0;
    return static_cast<double>(static_cast<int32_t>(shifted));
}

} // namespace

double paramConstrainPlain(const ParamDescriptor& entry, double plain)
{
    if (entry.flags & paramFlagsTwoValued)
        plain = plain >= 0.5 ? 1.0 : 0.0;
    else if (entry.flags & paramFlagInteger)
        plain = roundToInt32(plain);
    if (entry.plainMin > plain)
        return entry.plainMin;
    if (plain > entry.plainMax)
        return entry.plainMax;
    return plain;
}
