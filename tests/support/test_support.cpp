/*
 * Repeatable inputs, bit-exact views and cutoff conversions for test code; each function stands
 * alone.
 */
#include "tests/support/test_support.h"

#include <bit>
#include <cctype>

#include "engine/params.h"

std::vector<float> noise(size_t count, uint32_t seed)
{
    std::vector<float> out(count);
    for (float& x : out) {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, 0 to 16777215, which a float holds exactly; less 2^23 and
        // divided by 2^23 that gives -1 up to 8388607/8388608, so 1 is not reached.
        x = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
    }
    return out;
}

std::vector<uint32_t> bitsOf(const std::vector<float>& samples)
{
    std::vector<uint32_t> bits;
    bits.reserve(samples.size());
    for (float x : samples)
        bits.push_back(std::bit_cast<uint32_t>(x));
    return bits;
}

float cutoffOf(double normalized)
{
    const ParamDescriptor& entry = parameterInData[parameterCutoff];
    return static_cast<float>(paramConstrainPlain(entry, paramNormalizedToPlain(entry, normalized)));
}

double normalizedOf(double hz) { return paramPlainToNormalized(parameterInData[parameterCutoff], hz); }

std::string caseNameOf(const char* description)
{
    std::string name;
    // The cast matters: isalnum is undefined for a negative char.
    for (const char* p = description; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}
