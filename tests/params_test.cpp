// The parameter mapping to the bit: the cutoff's worked values, snapping and
// clamping for two-valued and integer entries, and the values where the
// logarithm or the integer conversion would have none.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/qv_lp1.h"
#include "engine/params.h"

namespace {

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

const ParamDescriptor& cutoff = parameterInData[parameterCutoff];
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
constexpr uint64_t defaultNormalizedBits = 0x3FE21F521D3AC100u; // 0.5663233347786729

TEST(Params, CutoffEntry)
{
    EXPECT_EQ(parameterCount, 1);
    EXPECT_EQ(cutoff.reserved, 0u);
    EXPECT_EQ(cutoff.plainMin, 20.0);
    EXPECT_EQ(cutoff.plainMax, 20000.0);
    EXPECT_EQ(cutoff.plainDefault, 1000.0);
    EXPECT_EQ(cutoff.flags, paramFlagLogarithmic);
    EXPECT_EQ(bits(cutoff.logSpan), 0x401BA18A998FFFA0u); // just below ln 1000
}

TEST(Params, CutoffWorkedValues)
{
    const double below1000 = std::nextafter(1000.0, 0.0);
    const double below20000 = std::nextafter(20000.0, 0.0);
    const struct {
        double normalized;
        double plain;       // NaN: only checked through the constrained value and back
        double constrained;
        double back;
    } cases[] = {
        {0.0, 20.0, 20.0, 0.0},
        {0.25, nan, nan, 0.25},
        {0.5, nan, nan, 0.5},
        {std::bit_cast<double>(defaultNormalizedBits), below1000, below1000, std::bit_cast<double>(defaultNormalizedBits)},
        {1.0, below20000, below20000, 1.0},
        {1.5, nan, 20000.0, 1.0},
        {-0.5, nan, 20.0, 0.0},
    };
    for (const auto& c : cases) {
        const double plain = paramNormalizedToPlain(cutoff, c.normalized);
        const double constrained = paramConstrainPlain(cutoff, plain);
        if (!std::isnan(c.plain)) {
            EXPECT_EQ(bits(plain), bits(c.plain)) << c.normalized;
        }
        // NaN: inside the range, so the constrained value is the plain one untouched.
        const double expected = std::isnan(c.constrained) ? plain : c.constrained;
        EXPECT_EQ(bits(constrained), bits(expected)) << c.normalized;
        EXPECT_EQ(bits(paramPlainToNormalized(cutoff, constrained)), bits(c.back)) << c.normalized;
    }
    // Outside 0..1 nothing is clamped by the mapping itself.
    EXPECT_GT(paramNormalizedToPlain(cutoff, 1.5), 632455.0);
    EXPECT_LT(paramNormalizedToPlain(cutoff, -0.5), 0.64);
}

TEST(Params, CutoffPlainToNormalized)
{
    // The logarithm of the smallest positive double stands in where the
    // quotient is 0 or below: finite, far below every real value, never NaN.
    const double floorValue = paramPlainToNormalized(cutoff, 20.0 * DBL_TRUE_MIN);
    const struct {
        double plain;
        double normalized;
    } cases[] = {
        {1000.0, std::bit_cast<double>(defaultNormalizedBits)},
        {20000.0, 1.0},
        {20.0, 0.0},
        {40000.0, std::log(2000.0) / cutoff.logSpan}, // above 1, not clamped
        {10.0, std::log(0.5) / cutoff.logSpan},       // below 0, not clamped
        {0.0, floorValue},
        {-0.0, floorValue},
        {-5.0, floorValue},
        {-inf, floorValue},
        {2e-323, floorValue}, // the quotient underflows to 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(bits(paramPlainToNormalized(cutoff, c.plain)), bits(c.normalized)) << c.plain;
    EXPECT_GT(floorValue, -107.78);
    EXPECT_LT(floorValue, -107.76);
}

TEST(Params, LinearMapping)
{
    const ParamDescriptor linear{0, -10.0, 30.0, 0.0, 0, 0.0};
    const struct {
        double normalized, plain;
    } cases[] = {{0.0, -10.0}, {0.25, 0.0}, {1.0, 30.0}, {1.5, 50.0}, {-0.5, -30.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(bits(paramNormalizedToPlain(linear, c.normalized)), bits(c.plain)) << c.normalized;
        EXPECT_EQ(bits(paramPlainToNormalized(linear, c.plain)), bits(c.normalized)) << c.plain;
    }
}

TEST(Params, ConstrainSnapsThenClamps)
{
    const ParamDescriptor twoValuedBit0{0, 0.0, 1.0, 0.0, 1, 0.0};
    const ParamDescriptor twoValuedBit1{0, 0.0, 1.0, 0.0, 2, 0.0};
    const ParamDescriptor twoValuedAndInteger{0, 0.0, 1.0, 0.0, 3 | paramFlagInteger, 0.0};
    const ParamDescriptor integer{0, -1e10, 1e10, 0.0, paramFlagInteger, 0.0};
    const ParamDescriptor narrowInteger{0, -2.0, 2.0, 0.0, paramFlagInteger, 0.0};
    const double below05 = std::nextafter(0.5, 0.0);
    const double below25 = std::nextafter(2.5, 0.0);
    const struct {
        const char* entry;
        const ParamDescriptor& descriptor;
        double plain, constrained;
    } cases[] = {
        {"two-valued bit 0", twoValuedBit0, 0.5, 1.0},
        {"two-valued bit 0", twoValuedBit0, below05, 0.0},
        {"two-valued bit 0", twoValuedBit0, 7.0, 1.0},
        {"two-valued bit 0", twoValuedBit0, -3.0, 0.0},
        {"two-valued bit 0", twoValuedBit0, nan, 0.0},
        {"two-valued bit 1", twoValuedBit1, 0.5, 1.0},
        {"two-valued bit 1", twoValuedBit1, below05, 0.0},
        {"two-valued wins over integer", twoValuedAndInteger, 0.7, 1.0},
        {"integer", integer, 2.5, 3.0},
        {"integer", integer, -2.5, -3.0},
        {"integer", integer, below25, 2.0},
        {"integer", integer, -0.4, 0.0}, // +0, not -0
        {"integer", integer, 0.49, 0.0},
        {"integer", integer, 2147483646.6, 2147483647.0},
        {"integer", integer, 2147483647.4, 2147483647.0},
        // Outside the 32-bit range the rounding saturates; NaN becomes 0.
        {"integer", integer, 2147483647.5, 2147483647.0},
        {"integer", integer, 3e9, 2147483647.0},
        {"integer", integer, inf, 2147483647.0},
        {"integer", integer, -2147483648.4, -2147483648.0},
        {"integer", integer, -3e9, -2147483648.0},
        {"integer", integer, -inf, -2147483648.0},
        {"integer", integer, nan, 0.0},
        {"integer clamped", narrowInteger, 2.6, 2.0},
        {"integer clamped", narrowInteger, -7.0, -2.0},
        {"cutoff", cutoff, 20.0, 20.0},
        {"cutoff", cutoff, 20000.0, 20000.0},
        {"cutoff", cutoff, std::nextafter(20.0, 0.0), 20.0},
        {"cutoff", cutoff, 25000.0, 20000.0},
        {"cutoff", cutoff, inf, 20000.0},
        {"cutoff", cutoff, -inf, 20.0},
        {"cutoff", cutoff, 440.25, 440.25}, // no snapping
    };
    for (const auto& c : cases)
        EXPECT_EQ(bits(paramConstrainPlain(c.descriptor, c.plain)), bits(c.constrained))
            << c.entry << ": " << c.plain;
    // A NaN passes an entry that does not snap unchanged.
    EXPECT_EQ(bits(paramConstrainPlain(cutoff, nan)), bits(nan));
}

// The filter kernel knows no parameter table, so it states its start cutoff
// itself: the parameter's default, which an engine starts on.
TEST(Params, TheKernelStartsOnTheParametersDefault)
{
    qv_lp1_design design{};
    qv_lp1_defaults(design);
    EXPECT_EQ(static_cast<double>(design.cutoff_goal), cutoff.plainDefault);
    EXPECT_EQ(static_cast<double>(design.warp_fixed_hz), cutoff.plainDefault);
}

} // namespace
