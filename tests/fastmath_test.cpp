// The fast approximations to the bit: their results, not the true functions',
// define every filter coefficient.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "dsp/qv_fastmath.h"
#include "dsp/qv_lanes.h"

namespace {

using Routine = float (*)(float);

// Both values are kept as patterns and compared as integers, because a float comparison would
// accept +0 where -0 is required and would reject a NaN that came back correctly.
struct Case {
    const char* routine;
    Routine fn;
    uint32_t argument; // bit patterns, so that -0 and NaN are exact too
    uint32_t expected;
};

constexpr uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
constexpr uint32_t inf = 0x7f800000u;
constexpr uint32_t negInf = 0xff800000u;
constexpr uint32_t quietNan = 0x7fc00000u;
constexpr uint32_t negZero = 0x80000000u;

// Hex results pin an approximation's own error: recip(3) ends 20 units below the float nearest 1/3
// (0x3eaaaaab), and cos(0.2) gives 0.30506 where the true value is 0.30902. The trunc rows sit on
// both sides of 2^23: 8388607.5 is the largest float with a fraction, and from 8388608 on each
// float is whole and must pass through unchanged.
const Case cases[] = {
    {"recip", qv_fast_recip, bits(1.0f), 0x3f7fff35u}, // 0.9999879, not 1
    {"recip", qv_fast_recip, bits(3.0f), 0x3eaaaa97u},
    {"recip", qv_fast_recip, bits(10.0f), 0x3dcccccau},
    {"recip", qv_fast_recip, bits(48000.0f), 0x37aec326u},
    {"recip", qv_fast_recip, bits(-2.0f), 0xbeffff35u}, // odd: the seed only flips the sign
    {"recip", qv_fast_recip, bits(2.0f), 0x3effff35u},
    {"recip", qv_fast_recip, bits(0.0f), inf},
    {"recip", qv_fast_recip, negZero, negInf},

    {"trunc", qv_fast_trunc, bits(2.7f), bits(2.0f)},
    {"trunc", qv_fast_trunc, bits(-2.7f), bits(-2.0f)},
    {"trunc", qv_fast_trunc, bits(-0.5f), negZero},
    {"trunc", qv_fast_trunc, bits(0.5f), bits(0.0f)},
    {"trunc", qv_fast_trunc, bits(1.0f), bits(1.0f)},
    {"trunc", qv_fast_trunc, bits(8388607.5f), bits(8388607.0f)},
    {"trunc", qv_fast_trunc, bits(8388608.0f), bits(8388608.0f)},
    {"trunc", qv_fast_trunc, bits(1e10f), bits(1e10f)},
    {"trunc", qv_fast_trunc, inf, inf},
    {"trunc", qv_fast_trunc, quietNan, quietNan},

    {"floor", qv_fast_floor, bits(2.7f), bits(2.0f)},
    {"floor", qv_fast_floor, bits(-2.7f), bits(-3.0f)},
    {"floor", qv_fast_floor, bits(-0.5f), bits(-1.0f)},
    {"floor", qv_fast_floor, bits(-2.0f), bits(-2.0f)},
    {"floor", qv_fast_floor, bits(-2.5f), bits(-3.0f)},
    {"floor", qv_fast_floor, bits(0.3f), bits(0.0f)},

    {"sin", qv_sin_turns, bits(0.0f), bits(0.0f)},
    {"sin", qv_sin_turns, bits(0.25f), bits(1.0f)},
    {"sin", qv_sin_turns, bits(0.5f), negZero},
    {"sin", qv_sin_turns, bits(0.75f), bits(-1.0f)},
    {"sin", qv_sin_turns, bits(-0.25f), bits(-1.0f)},
    {"sin", qv_sin_turns, bits(1.25f), bits(1.0f)},
    {"sin", qv_sin_turns, bits(0.125f), 0x3f3243f7u}, // 0.69634956, true 0.70710678
    {"sin", qv_sin_turns, bits(0.375f), 0x3f3243f7u},
    {"sin", qv_sin_turns, bits(0.13f), 0x3f37da83u}, // 0.71817797, true 0.72896863

    {"cos", qv_cos_turns, bits(0.0f), bits(1.0f)},
    {"cos", qv_cos_turns, bits(0.2f), 0x3e9c3118u},

    {"tan", qv_fast_tan, bits(0.0f), bits(0.0f)},
    {"tan", qv_fast_tan, bits(0.5f), 0x3f0afc74u},        // 0.54291463, true 0.54630249
    {"tan", qv_fast_tan, bits(0.78539819f), 0x3f7fffdfu}, // 0.99999803
    {"tan", qv_fast_tan, 0x3fc8a8e9u, 0x439f2ca1u},       // at the warp clamp: 318.34866
};

TEST(FastMath, ValuesToTheBit)
{
    for (const Case& c : cases) {
        const float argument = std::bit_cast<float>(c.argument);
        // A mismatch does not end the loop, so one run reports all the wrong rows. The message
        // adds the hex pattern because the default decimal output cannot tell neighbouring floats
        // apart.
        EXPECT_EQ(std::bit_cast<uint32_t>(c.fn(argument)), c.expected)
            << c.routine << "(" << argument << ") [0x" << std::hex << c.argument << "]";
    }
}

} // namespace

// The four-lane forms give every lane the scalar routine's bits, over patterns
// spread across every exponent, both signs, infinities and NaNs.

namespace {

// Seven special values and 256 * 64 random ones make 16391 patterns; one zero of padding brings
// them to 16392, or 4098 full vectors.
std::vector<uint32_t> spreadPatterns()
{
    std::vector<uint32_t> patterns = {0u, 0x80000000u, 0x7f800000u, 0xff800000u, 0x7fc00000u, 0x00000001u, 0x3f800000u};
    // The standard fixes the output of mt19937 for a given seed, so a failing pattern comes back
    // on the next run and on other platforms.
    std::mt19937 random(99);
    // The mask keeps the random sign and 23 mantissa bits and clears the exponent, which the loop
    // then supplies. With exponent 127, 0xc0123456 becomes 0x80123456 and then 0xbf923456, about
    // -1.142. Exponent 0 yields subnormals or zeros, 255 NaNs or infinities.
    for (uint32_t exponent = 0; exponent < 256; ++exponent)
        for (int k = 0; k < 64; ++k)
            patterns.push_back((random() & 0x807fffffu) | (exponent << 23));
    // The readers take four patterns at a time, so a count that is not a multiple of four would
    // make them read past the end.
    while (patterns.size() % 4 != 0)
        patterns.push_back(0u);
    return patterns;
}

// NaN results are compared by pattern too, so a lane form has to return the same NaN bits as the
// scalar routine, not just some NaN.
TEST(FastMathLanes, EachLaneMatchesTheScalarRoutine)
{
    const struct {
        const char* routine;
        Routine scalar;
        qv_f4 (*lanes)(qv_f4);
    } routines[] = {
        {"recip", qv_fast_recip, qv_lanes_recip<qv_f4>}, {"trunc", qv_fast_trunc, qv_lanes_trunc<qv_f4>},
        {"floor", qv_fast_floor, qv_lanes_floor<qv_f4>}, {"sin", qv_sin_turns, qv_lanes_sin_turns<qv_f4>},
        {"cos", qv_cos_turns, qv_lanes_cos_turns<qv_f4>},     {"tan", qv_fast_tan, qv_lanes_tan<qv_f4>},
    };
    const std::vector<uint32_t> patterns = spreadPatterns();
    for (const auto& r : routines)
        for (size_t i = 0; i < patterns.size(); i += 4) {
            // Neighbouring lanes hold unrelated values, and the first vector is 0, -0, infinity
            // and -infinity. A lane form that chose one path for the whole vector, instead of
            // choosing per lane, would show up here.
            const qv_f4 in = {std::bit_cast<float>(patterns[i]), std::bit_cast<float>(patterns[i + 1]),
                              std::bit_cast<float>(patterns[i + 2]), std::bit_cast<float>(patterns[i + 3])};
            const qv_f4 out = r.lanes(in);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(std::bit_cast<uint32_t>(out[k]), std::bit_cast<uint32_t>(r.scalar(in[k])))
                    << r.routine << " [0x" << std::hex << patterns[i + k] << "]";
        }
}

// The quarter-wave tangent matches qv_fast_tan wherever the warp angle can lie:
// every float from -0 to the clamp, sampled densely.
TEST(FastMathLanes, QuarterWaveTangentOverTheWarpAngles)
{
    // This is the argument of the last tan row above, about 1.567655, which lies some 0.00314
    // below pi/2.
    const uint32_t clamp = 0x3fc8a8e9u;
    // The ends are listed by hand because the loop stops short of the clamp and visits neither -0
    // nor the smallest subnormal.
    std::vector<uint32_t> patterns = {0x80000000u, 0u, 1u, clamp};
    // Patterns of positive floats rise in the same order as their values, so a fixed stride covers
    // each power of two equally densely, with about 1.07 million samples in all. The stride is
    // odd, which keeps the lowest mantissa bit changing from one sample to the next.
    for (uint32_t bits = 0; bits < clamp; bits += 997)
        patterns.push_back(bits);
    // Padding uses the clamp because it lies inside the tested range. At the present stride the
    // count is 1073340, already a multiple of four, so this matters only once the stride or the
    // list changes.
    while (patterns.size() % 4 != 0)
        patterns.push_back(clamp);
    for (size_t i = 0; i < patterns.size(); i += 4) {
        const qv_f4 in = {std::bit_cast<float>(patterns[i]), std::bit_cast<float>(patterns[i + 1]),
                          std::bit_cast<float>(patterns[i + 2]), std::bit_cast<float>(patterns[i + 3])};
        const qv_f4 out = qv_lanes_tan_quarter(in);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(std::bit_cast<uint32_t>(out[k]), std::bit_cast<uint32_t>(qv_fast_tan(in[k])))
                << "[0x" << std::hex << patterns[i + k] << "]";
    }
}

} // namespace
