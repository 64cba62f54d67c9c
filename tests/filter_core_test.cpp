// The first-order filter core to the bit: glide settings, coefficients, the
// warp clamp and the glide step's snapping.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/qv_lp1.h"

namespace {

uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// The target is set before settling, so the design comes back with its glides finished. A test
// that needs a glide still ahead has to set a new target afterwards.
qv_lp1_design settledDesign(float rate, float cutoff)
{
    qv_lp1_design design{};
    qv_lp1_defaults(design);
    qv_lp1_target_cutoff(design, cutoff);
    qv_lp1_bind_rate(design, rate);
    qv_lp1_settle(design);
    return design;
}

TEST(FilterCore, SettledAt48000Hz)
{
    // The expected values agree with one another: fwd_gain 938.67 is about 1000 / (1 + 0.06533),
    // and fb_gain 0.06133 is about 0.06533 / 1.06533. A change to the tangent therefore moves both
    // gains as well.
    const qv_lp1_design d = settledDesign(48000.0f, 1000.0f);
    const struct {
        const char* field;
        float value;
        uint32_t expected;
    } fields[] = {
        {"corner_hz", d.lag.corner_hz, 0x41fea5d6u}, // 31.830975, not the true quotient 31.830988
        {"snap_ratio", d.lag.snap_ratio, 0x3a83126fu},
        {"snap_sq", d.lag.snap_sq, 0x358637beu},
        {"rate_2pi", d.lag.rate_2pi, 0x45eebb7fu},
        {"pole", d.lag.pole, 0x3f7eef79u},
        {"pi_over_rate", d.pi_over_rate, 0x3889421fu},
        {"cutoff_now", d.cutoff_now, bits(1000.0f)},
        {"warp_now", d.warp_now, bits(1000.0f)},
        {"warp_tan", d.warp_tan, 0x3d85ccecu}, // 0.065332264, true tangent 0.065543463
        {"fwd_gain", d.fwd_gain, 0x446aaaf7u},
        {"fb_gain", d.fb_gain, 0x3d7b3079u},
        {"inv_cutoff", d.inv_cutoff, 0x3a83120du},
    };
    for (const auto& f : fields)
        EXPECT_EQ(bits(f.value), f.expected) << f.field;
}

// The poles are about 0.99549, 0.99584 and 0.99791. (1 - pole) * rate stays near 200 per second,
// so a glide takes about the same time at all three rates.
TEST(FilterCore, PolePerSampleRate)
{
    const struct {
        float rate;
        uint32_t pole;
    } cases[] = {{44100.0f, 0x3f7ed821u}, {48000.0f, 0x3f7eef79u}, {96000.0f, 0x3f7f7739u}};
    for (const auto& c : cases)
        EXPECT_EQ(bits(settledDesign(c.rate, 1000.0f).lag.pole), c.pole) << c.rate;
}

TEST(FilterCore, PoleZeroAboveTheCornerLimit)
{
    // Floats of this size are 16 Hz apart, so the first row, one pattern higher, is the smallest
    // corner that must switch the glide off.
    const float limit = std::bit_cast<float>(0x4d17c830u); // 1e9 / (2 pi)
    const struct {
        float corner;
        bool noGlide;
    } cases[] = {
        {std::bit_cast<float>(0x4d17c831u), true},
        {2e9f, true},
        {std::numeric_limits<float>::infinity(), true},
        {limit, false}, // the comparison is strict
        {31.830975f, false},
    };
    for (const auto& c : cases) {
        qv_lag lag{};
        lag.corner_hz = c.corner;
        lag.snap_ratio = 0.001f;
        qv_lag_prepare(lag, 48000.0f);
        // The float comparison alone would also accept -0; the pattern check after it insists on
        // +0.
        EXPECT_EQ(lag.pole == 0.0f, c.noGlide) << c.corner;
        EXPECT_EQ(bits(lag.pole) == 0u, c.noGlide) << c.corner;
    }

    // With no glide a far step lands on the target in one update.
    qv_lp1_design d{};
    qv_lp1_defaults(d);
    // The corner is replaced after the defaults and before the rate is bound, so the pole worked
    // out from there on sees 2e9 Hz.
    d.lag.corner_hz = 2e9f;
    qv_lp1_bind_rate(d, 48000.0f);
    qv_lp1_settle(d);
    // Setting the target after settling leaves the current values at the old cutoff, so the single
    // update below has the whole distance to cover.
    qv_lp1_target_cutoff(d, 20.0f);
    qv_lp1_do_update_coeffs(d, false);
    EXPECT_EQ(bits(d.cutoff_now), bits(20.0f));
    // The goal is asked for rather than written as 20 Hz because it can differ from the cutoff in
    // its last bits.
    EXPECT_EQ(bits(d.warp_now), bits(qv_lp1_warp_goal(d)));
}

// The angle is pi * cutoff / rate: 20000 / 40000 gives pi/2, and 20000 / 30000 gives 2 pi / 3,
// where the true tangent is already negative. Comparisons with NaN are false, so the clamp has to
// be written so that a failed comparison selects the limit; otherwise NaN would reach the tangent.
TEST(FilterCore, WarpAngleClampedBelowThePole)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        float rate;
        float cutoff;
        uint32_t warpTan;
    } cases[] = {
        {"angle pi/2", 40000.0f, 20000.0f, 0x439f2ca1u},
        {"angle above pi/2", 30000.0f, 20000.0f, 0x439f2ca1u},
        {"infinite warp (NaN after the glide step)", 48000.0f, inf, 0x439f2ca1u},
        {"NaN warp", 48000.0f, std::numeric_limits<float>::quiet_NaN(), 0x439f2ca1u},
        {"well below", 48000.0f, 1000.0f, 0x3d85ccecu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bits(settledDesign(c.rate, c.cutoff).warp_tan), c.warpTan) << c.what;
}

// Near 980 floats are 2^-14 apart, but near 20 only 2^-19, so subtracting 1000 rounds away low
// bits that adding it back cannot restore. Here the loss is 7 units, 0xe7 to 0xe0.
TEST(FilterCore, WarpTargetCanDifferFromTheCutoffInTheLastBits)
{
    // (c - 1000) + 1000 rounds: the warp glide settles on 20.122986, not on c.
    const qv_lp1_design d = settledDesign(48000.0f, std::bit_cast<float>(0x41a0fbe7u)); // 20.122999
    EXPECT_EQ(bits(d.cutoff_now), 0x41a0fbe7u);
    EXPECT_EQ(bits(d.warp_now), 0x41a0fbe0u);
}

TEST(FilterCore, UpdateOnASettledDesignWritesNothing)
{
    // 20.122999 is the value whose warp goal differs from the cutoff. An update that compared the
    // warp with the cutoff itself would never find this design settled.
    for (float cutoff : {20.0f, 20.122999f, 1000.0f, 19999.0f, 20000.0f}) {
        qv_lp1_design d = settledDesign(48000.0f, cutoff);
        const qv_lp1_design before = d;
        qv_lp1_do_update_coeffs(d, false);
        EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0) << cutoff;
    }
}

// The snap distance is relative to the target: 0.001 * 1000 is 1 Hz, while a target of 0 leaves no
// distance at all. It applies to the distance after the step, which is why 1001 snaps although it
// starts a full 1 Hz away.
TEST(FilterCore, GlideStepSnapsWithinATenthOfAPercent)
{
    qv_lag lag = settledDesign(48000.0f, 1000.0f).lag;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float from, to;
        bool snaps;
    } cases[] = {
        {1001.0f, 1000.0f, true},  // next distance 0.9958 Hz, inside 1 Hz
        {1002.0f, 1000.0f, false}, // next distance 1.99 Hz
        {999.0f, 1000.0f, true},
        {1000.0f, 1000.0f, true},
        {1e-10f, 0.0f, false}, // a target of 0 is reached only at exactly 0
        {0.0f, 0.0f, true},
    };
    for (const auto& c : cases) {
        const float next = qv_lag_step(lag, c.from, c.to);
        EXPECT_EQ(bits(next) == bits(c.to), c.snaps) << c.from << " -> " << c.to;
        if (!c.snaps) {
            // Without a snap the result must match this order of operations to the bit: from 1002,
            // 2 * 0.99584 + 1000 is about 1001.9917.
            EXPECT_EQ(bits(next), bits((c.from - c.to) * lag.pole + c.to));
        }
    }
    // Only NaN differs from itself, so two equal calls compare unequal just when both return NaN.
    EXPECT_NE(qv_lag_step(lag, nan, 1000.0f), qv_lag_step(lag, nan, 1000.0f)); // NaN stays NaN
}

TEST(FilterCore, ClearedHistoryGivesExactSilence)
{
    qv_lp1_design d = settledDesign(48000.0f, 1000.0f);
    // The history starts nonzero so that a clear that left either field alone would be heard in
    // the output or seen in the checks at the end.
    qv_lp1_history h{1.0f, 1.0f};
    qv_lp1_clear(h);
    // Comparing patterns with 0 also rules out -0, in each output here and in the history left
    // after the 64 samples.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(bits(qv_lp1_highpass(d, h, 0.0f)), 0u) << i;
    EXPECT_EQ(bits(h.lp_prev), 0u);
    EXPECT_EQ(bits(h.hp_scaled_prev), 0u);
}

} // namespace
