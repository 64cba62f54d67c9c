/*
 * Answers range questions and fills message texts from the Cutoff entry of the plug-in's parameter
 * table, so that check and messages share the same bounds.
 */
#include "tools/render/cutoff_range.h"

#include <cmath>
#include <cstdio>

#include "shared/plugin_description.h"

namespace {

const ParamDescriptor& cutoff = parameterInData[parameterCutoff];

std::string hzNumber(double hz)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", hz);
    return text;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that held the marker would not
    // loop for ever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

// Both bounds are accepted; NaN and infinities are not.
bool cutoffInRange(double hz) { return std::isfinite(hz) && hz >= cutoff.plainMin && hz <= cutoff.plainMax; }

std::string cutoffRangeText()
{
    return "from " + hzNumber(cutoff.plainMin) + " to " + hzNumber(cutoff.plainMax) + " " + cutoffParameter.units;
}

std::string withCutoffFacts(const std::string& text)
{
    std::string filled = text;
    replaceAll(filled, "@CUTOFF_RANGE@", cutoffRangeText());
    replaceAll(filled, "@CUTOFF_DEFAULT@", hzNumber(cutoff.plainDefault));
    return filled;
}
