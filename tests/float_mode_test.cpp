// Flush-to-zero as the process call sets it, on each processor: which results
// and inputs just below the smallest normal float, FLT_MIN = 2^-126, become
// zero. x86-64's FTZ judges a result after rounding it, arm64's FZ before: a
// product whose exact value lies less than half a unit (2^-151) below FLT_MIN
// rounds up to FLT_MIN, which x86-64 keeps and arm64 flushes to zero. Every
// other result below FLT_MIN, and every subnormal input (DAZ on x86-64, FZ on
// arm64), is zero on both. Sums and differences of floats are exact down
// there and quotients of normal floats never fall in that half unit, so of the
// filter's operations only products can differ.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/component_host.h"
#include "dsp/float_env.h"

namespace {

#if defined(__x86_64__)
constexpr bool flushesBeforeRounding = false;
#else
constexpr bool flushesBeforeRounding = true;
#endif

enum class Op { multiply, subtract, narrow, isZero };

struct Case {
    const char* name;
    Op op;
    uint32_t a, b;         // float operands (narrow: a double's high and low words)
    uint32_t kept;         // x86-64: judged after rounding
    uint32_t flushedFirst; // arm64: judged before rounding
};

// Operands pass through volatile so that nothing is folded at compile time.
uint32_t compute(const Case& c)
{
    volatile float a = std::bit_cast<float>(c.a);
    volatile float b = std::bit_cast<float>(c.b);
    volatile double wide = std::bit_cast<double>(uint64_t{c.a} << 32 | c.b);
    const FloatControl saved = enterFloatBlockMode();
    volatile float r = 0.0f;
    switch (c.op) {
    case Op::multiply: r = a * b; break;
    case Op::subtract: r = a - b; break;
    case Op::narrow: r = static_cast<float>(wide); break;
    case Op::isZero: r = a == 0.0f ? 1.0f : 0.0f; break;
    }
    leaveFloatBlockMode(saved);
    return std::bit_cast<uint32_t>(r);
}

TEST(FlushToZero, ResultsAndInputsJustBelowTheSmallestNormalFloat)
{
    const Case cases[] = {
        // (1 - 2^-23) * FLT_MIN (1 + 2^-23) = FLT_MIN (1 - 2^-46): rounds to FLT_MIN.
        {"product rounding up to FLT_MIN", Op::multiply, 0x3f7ffffe, 0x00800001, 0x00800000, 0x00000000},
        {"the same, negative", Op::multiply, 0xbf7ffffe, 0x00800001, 0x80800000, 0x80000000},
        // FLT_MIN (1 - 2^-24) is a whole unit below FLT_MIN: subnormal after rounding too.
        {"product a whole unit below FLT_MIN", Op::multiply, 0x3f7fffff, 0x00800000, 0, 0},
        {"product deep in the subnormals", Op::multiply, 0x3f000000, 0x00800000, 0, 0},
        {"exact subnormal difference", Op::subtract, 0x00c00000, 0x00800000, 0, 0},
        {"subnormal input, scaled into the normals", Op::multiply, 0x00000400, 0x4b800000, 0, 0}, // 2^-139 * 2^24
        {"subnormal input compared with zero", Op::isZero, 0x00000001, 0, 0x3f800000, 0x3f800000},
        // The double just below FLT_MIN by 2^-26 of it, narrowed: rounds to FLT_MIN.
        {"double narrowed, rounding up to FLT_MIN", Op::narrow, 0x380fffff, 0xf8000000, 0x00800000, 0x00000000},
        {"smallest normal product stays", Op::multiply, 0x3f800000, 0x00800000, 0x00800000, 0x00800000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compute(c), flushesBeforeRounding ? c.flushedFirst : c.kept) << std::hex;
    }
}

// The same through the module's process call: a cutoff and a first input
// sample x (just above FLT_MIN) chosen so that the low-pass correction
// inv_cutoff * v, with v = x * fwd_gain, falls in the half unit below FLT_MIN.
// x86-64 keeps FLT_MIN there; the low-pass x - FLT_MIN is then subnormal and
// flushed, so the output is x itself and the history is empty. arm64 flushes
// the correction; the low-pass is x, the output 0, and the next output carries
// the history (a normal float near -x). Both then fall silent.
struct Crafted {
    float cutoff = 0.0f;
    float x = 0.0f;
};

// The input right below x_0 = FLT_MIN / (fwd_gain * inv_cutoff) or just above
// whose correction falls in the half unit, if there is one at this cutoff.
float inputHittingTheHalfUnit(const qv_lp1_design& d)
{
    const double windowLow = static_cast<double>(FLT_MIN) - std::ldexp(1.0, -151);
    float x = FLT_MIN / (d.fwd_gain * d.inv_cutoff);
    for (int k = 0; k < 4; ++k)
        x = std::nextafter(x, 0.0f);
    for (int k = 0; k < 8; ++k, x = std::nextafter(x, 1.0f)) {
        const float v = x * d.fwd_gain;                                  // normal: the same everywhere
        const double correction = static_cast<double>(d.inv_cutoff) * v; // exact in double
        if (correction >= windowLow && correction < FLT_MIN)
            return x;
    }
    return 0.0f;
}

Crafted craft()
{
    for (float cutoff = 1000.0f; cutoff < 1100.0f; cutoff += 1.0f) {
        ReferenceEngine reference;
        reference.target(cutoff);
        reference.activate(48000.0f);
        const float x = inputHittingTheHalfUnit(reference.engine.design);
        if (x != 0.0f)
            return {cutoff, x};
    }
    return {};
}

TEST(FlushToZero, AProcessedSampleLandingOnTheSmallestNormalFloat)
{
    const Crafted crafted = craft();
    ASSERT_NE(crafted.x, 0.0f) << "no cutoff from 1000 to 1100 Hz with such an input";
    ComponentHost host;
    ASSERT_TRUE(host.ready());
    ASSERT_EQ(host.load(crafted.cutoff), kResultOk);
    host.activate(48000.0);

    std::vector<float> input(16, 0.0f);
    input[0] = crafted.x;
    const std::vector<float> out = host.run(input);
    std::vector<float> expected(input.size(), 0.0f);
    if (!flushesBeforeRounding)
        expected[0] = crafted.x;
    else
        expected[1] = out[1];
    EXPECT_EQ(bitsOf(out), bitsOf(expected)) << "cutoff " << crafted.cutoff << " Hz, x = " << crafted.x;
    if (flushesBeforeRounding) {
        EXPECT_TRUE(out[1] < -FLT_MIN && out[1] > -2.0f * crafted.x) << out[1];
    }
}

} // namespace
