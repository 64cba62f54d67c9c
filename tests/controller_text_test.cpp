// The controller's text conversions: value to text, text to value, and the
// parser TCharToD, reached through the IEditController table.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "tests/controller_access.h"
#include "vst3/controller_text.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t hostTextUnits = 128; // a String128

// A host text buffer with room past its 128 units, so that an overrun shows.
struct HostText {
    static constexpr TChar untouched = 0xA5A5;
    TChar units[2 * hostTextUnits];

    HostText()
    {
        for (TChar& unit : units)
            unit = untouched;
    }
    bool allUntouched() const
    {
        for (TChar unit : units)
            if (unit != untouched)
                return false;
        return true;
    }
    // The text, if terminated within the host's 128 units with nothing written after them.
    std::string text() const
    {
        for (int32_t i = hostTextUnits; i < 2 * hostTextUnits; ++i)
            if (units[i] != untouched)
                return "<written past 128 units>";
        for (int32_t i = 0; i < hostTextUnits; ++i)
            if (units[i] == 0)
                return narrow(units);
        return "<unterminated>";
    }
};

class ControllerText : public testing::Test {
protected:
    void SetUp() override
    {
        controller = createEditController();
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(ops().base.initialize(controller, nullptr), kResultOk);
    }
    void TearDown() override
    {
        if (controller != nullptr)
            ops().base.unknown.release(controller);
    }
    const IEditControllerVtbl& ops() const { return *controller->lpVtbl; }

    std::string stringByValue(double normalized)
    {
        HostText out;
        EXPECT_EQ(ops().getParamStringByValue(controller, cutoffId, normalized, out.units), kResultOk);
        return out.text();
    }
    double valueByString(std::u16string text)
    {
        double normalized = nan;
        EXPECT_EQ(ops().getParamValueByString(controller, cutoffId, text.data(), &normalized), kResultOk);
        return normalized;
    }

    IEditController* controller = nullptr;
};

std::string plainText(double plain)
{
    HostText out;
    paramPlainToText(plain, out.units);
    return out.text();
}

struct TextCase {
    double value;
    const char* text;
};

TEST_F(ControllerText, NormalizedValuesShowTheirPlainValueTruncatedToTwoDecimals)
{
    const TextCase cases[] = {
        {0.0, "20.00"},       {0.25, "112.46"},          {0.5, "632.45"},
        {defaultNormalized, "999.99"}, // just below 1000 Hz
        {1.0, "19999.99"},    {-0.5, "0.63"},
        // Not clamped:
        {2.0, "19999999.99"}, {-1.0, "0.02"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(stringByValue(c.value), c.text) << "normalized " << c.value;
}

TEST(ParamPlainToText, TruncatesToTwoDecimals)
{
    const TextCase cases[] = {
        {1000.0, "1000.00"}, {20000.0, "20000.00"}, {5.0, "5.00"},   {12.345, "12.34"},
        {0.5, "0.50"},       {-0.5, "-0.50"},       {0.005, "0.00"}, {0.3, "0.29"}, // 0.3 lies just below three tenths
        {1.3, "1.30"},       {0.07, "0.06"},        {-0.0, "0.00"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(plainText(c.value), c.text) << "plain " << c.value;
}

// Values whose fixed form would not fit, or that have none, get a short form
// inside the host's buffer.
TEST(ParamPlainToText, NonFiniteAndHugeValuesFitTheHostBuffer)
{
    const TextCase cases[] = {
        {inf, "inf"},
        {-inf, "-inf"},
        {nan, "nan"},
        {-nan, "nan"},
        {999999999999999872.0, "999999999999999872.00"}, // the largest value written in fixed form
        {1e18, "1.00e18"},
        {1e100, "1.00e100"},
        {1e300, "1.00e300"},
        {DBL_MAX, "1.79e308"},
        {-DBL_MAX, "-1.79e308"},
        {DBL_TRUE_MIN, "0.00"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(plainText(c.value), c.text) << "plain " << c.value;
}

TEST_F(ControllerText, NormalizedValuesThatLeaveTheMappingsRangeStillGiveATerminatedText)
{
    const TextCase cases[] = {
        {50.0, "1.99e151"}, // 20 * 1000^50, truncated
        {1000.0, "inf"},    // the exponential overflows
        {inf, "inf"},
        {-1000.0, "0.00"}, // the exponential underflows to 0
        {-inf, "0.00"},
        {nan, "nan"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(stringByValue(c.value), c.text) << "normalized " << c.value;
}

// Every text reads as digits, ".", two decimals, and parses back to at most
// one hundredth below the plain value it shows.
TEST_F(ControllerText, TextsAcrossTheRangeParseBackToTheirTruncatedValue)
{
    for (int i = -1000; i <= 2000; ++i) {
        const double normalized = i / 1000.0;
        const double plain = ops().normalizedParamToPlain(controller, cutoffId, normalized);
        const std::string text = stringByValue(normalized);
        const size_t point = text.find('.');
        ASSERT_NE(point, std::string::npos) << text;
        ASSERT_EQ(text.size(), point + 3) << text;
        ASSERT_EQ(text.find_first_not_of("0123456789."), std::string::npos) << text;
        const std::u16string wide(text.begin(), text.end());
        double parsed = nan;
        TCharToD(wide.c_str(), &parsed);
        EXPECT_LE(parsed, plain * (1 + 1e-15)) << text;
        EXPECT_GT(parsed, plain - 0.01 - plain * 1e-15) << text;
    }
}

struct ParseCase {
    const char16_t* text;
    double value; // compared bit for bit, so the sign of a zero counts
};

TEST(TCharToD, ParsesAnOptionalMinusDigitsAFractionAndAKiloAndStopsAtAnythingElse)
{
    const ParseCase cases[] = {
        {u"1000", 1000.0}, {u"12.", 12.0},     {u".5", 0.5},     {u"1.2.3", 1.2}, {u"1e3", 1.0},
        {u"1,5", 1.0},     {u"007", 7.0},      {u"-5", -5.0},    {u"+5", 0.0},    {u" 5", 0.0},
        {u"", 0.0},        {u"-", -0.0},       {u"440 Hz", 440.0}, {u"-0.25", -0.25},
        {u"\uFF15", 0.0}, // a fullwidth digit is not a digit here
        // A "k" after the number, spaces between allowed, is kilohertz.
        {u"2k", 2000.0},   {u"2 k", 2000.0},   {u"2kHz", 2000.0}, {u"2 kHz", 2000.0}, {u"1.5k", 1500.0},
        {u"2K", 2000.0},   {u"2   k", 2000.0}, {u"-2k", -2000.0}, {u"k", 0.0},      {u"2 Hz k", 2.0},
        {u"2xk", 2.0},     {u"2k5", 2000.0},
    };
    for (const ParseCase& c : cases) {
        double parsed = nan;
        TCharToD(c.text, &parsed);
        EXPECT_EQ(std::bit_cast<uint64_t>(parsed), std::bit_cast<uint64_t>(c.value))
            << narrow(c.text) << " gave " << parsed << ", expected " << c.value;
    }
}

TEST_F(ControllerText, TextsMapToNormalizedValuesWithoutClamping)
{
    EXPECT_EQ(std::bit_cast<uint64_t>(valueByString(u"1000")), defaultNormalizedBits);
    EXPECT_EQ(valueByString(u"20"), 0.0);
    EXPECT_EQ(valueByString(u"20000"), 1.0);
    // The default's own text reads back a little below the default.
    const double belowDefault = valueByString(u"999.99");
    EXPECT_LT(belowDefault, defaultNormalized);
    EXPECT_GT(belowDefault, defaultNormalized - 1e-5);
    EXPECT_LT(valueByString(u"10"), 0.0);
    EXPECT_GT(valueByString(u"40000"), 1.0);
}

// The logarithm of 0 or less has no finite value: every such plain value maps
// as the smallest positive double does, about -107.77, never NaN.
TEST_F(ControllerText, PlainValuesOfZeroOrBelowMapToOneFiniteFloor)
{
    const double floor = ops().plainParamToNormalized(controller, cutoffId, 0.0);
    EXPECT_NEAR(floor, -107.77, 0.01);
    for (double plain : {-0.0, -5.0, -inf, DBL_TRUE_MIN})
        EXPECT_EQ(ops().plainParamToNormalized(controller, cutoffId, plain), floor) << plain;
    // Anything positive the division keeps maps above it.
    EXPECT_GT(ops().plainParamToNormalized(controller, cutoffId, 1e-300), floor);
}

// Typed text without a number, or of 0 Hz or below, is refused; the host's
// value stays unwritten, and the cutoff where it was.
TEST_F(ControllerText, TextWithoutAPositiveNumberIsRefusedWithoutWriting)
{
    for (const char16_t* text : {u"", u"abc", u" 440", u"+5", u"-", u".", u"Hz", u"0", u"0.00", u"-5", u"-0.00", u"k",
                                 u"-2k"}) {
        double normalized = 0.25;
        std::u16string units = text;
        EXPECT_EQ(ops().getParamValueByString(controller, cutoffId, units.data(), &normalized), kResultFalse)
            << narrow(text);
        EXPECT_EQ(normalized, 0.25) << narrow(text);
    }
    // A number that merely starts the text still counts, down to tiny positive values.
    EXPECT_EQ(valueByString(u"440 Hz"), valueByString(u"440"));
    EXPECT_EQ(valueByString(u"2 kHz"), valueByString(u"2000"));
    EXPECT_EQ(valueByString(u".5"), ops().plainParamToNormalized(controller, cutoffId, 0.5));
    EXPECT_GT(valueByString(u"0.01"), ops().plainParamToNormalized(controller, cutoffId, 0.0));
}

TEST_F(ControllerText, OtherIdsAreRefusedWithoutWriting)
{
    for (ParamID id : {ParamID{0}, ParamID{1}, cutoffId - 1, cutoffId + 1, ParamID{0xcd6f566a}, ParamID{0xffffffff}}) {
        HostText out;
        EXPECT_EQ(ops().getParamStringByValue(controller, id, 0.5, out.units), kResultFalse) << id;
        EXPECT_TRUE(out.allUntouched()) << id;

        std::u16string text = u"1000";
        double normalized = 12345.0;
        EXPECT_EQ(ops().getParamValueByString(controller, id, text.data(), &normalized), kResultFalse) << id;
        EXPECT_EQ(normalized, 12345.0) << id;

        // The bare conversions answer for any id.
        EXPECT_EQ(ops().normalizedParamToPlain(controller, id, 0.5),
                  ops().normalizedParamToPlain(controller, cutoffId, 0.5));
        EXPECT_EQ(ops().plainParamToNormalized(controller, id, 440.0),
                  ops().plainParamToNormalized(controller, cutoffId, 440.0));
    }
}

} // namespace
