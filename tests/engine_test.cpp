// The filter engine to the bit: first outputs, glide lengths, activation, and
// the block loop against the plain per-sample form of the filter.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "tests/support/test_support.h"

namespace {

// These tests compare bit patterns, not rounded values: single floats through their integer form,
// whole engines byte by byte. Engines are set up in one fixed order, which leaves them settled at
// the wanted cutoff with an empty history. A new parameter then starts a glide, and processing
// carries it on. The block loop is checked by running a copy of the same engine through the
// per-sample form and comparing output and state after every block. The lane width is a setting
// shared by all engines, so tests that change it put the earlier choice back.
uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// The reset has to come last: it takes over the target and rate set before it, so the engine
// starts settled at that cutoff instead of gliding there.
Engine activeEngine(float rate, float cutoff)
{
    Engine engine;
    engineInit(engine);
    engineSetParameter(engine, 0, cutoff);
    engineSetSampleRate(engine, rate);
    engineReset(engine);
    return engine;
}

// Comparing bytes also tells 0.0 from -0.0 and treats equal NaN patterns as equal, where == would
// do neither.
bool sameBits(const Engine& a, const Engine& b) { return std::memcmp(&a, &b, sizeof(Engine)) == 0; }

// Two values glide, and both must have arrived exactly. The warp's goal is computed from the
// design, while the cutoff's is stored in it. A NaN goal never counts as settled.
bool settled(const Engine& engine)
{
    const qv_lp1_design& d = engine.design;
    return d.cutoff_now == d.cutoff_goal && d.warp_now == qv_lp1_warp_goal(d);
}

TEST(Engine, FirstOutputsAt48000Hz)
{
    // The rows support each other, as a step's output is the running sum of the impulse's: about
    // 0.9387, then 0.9387 - 0.1151 = 0.8235, then 0.8235 - 0.1010 = 0.7225.
    const struct {
        const char* what;
        std::vector<float> input;
        std::vector<uint32_t> output;
    } cases[] = {
        {"unit step", {1, 1, 1, 1, 1}, {0x3f704c11u, 0x3f52d235u, 0x3f38f5f5u, 0x3f2245c9u, 0x3f0e5e12u}},
        {"unit impulse", {1, 0, 0}, {0x3f704c11u, 0xbdebcedeu, 0xbdcee1f9u}},
    };
    for (const auto& c : cases) {
        Engine engine = activeEngine(48000.0f, 1000.0f);
        std::vector<float> out(c.input.size());
        engineProcess(engine, c.input.data(), out.data(), static_cast<int32_t>(out.size()));
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(bits(out[i]), c.output[i]) << c.what << " sample " << i;
    }
}

TEST(Engine, GlideLengthsAt48000Hz)
{
    // The length depends on the goal and not just on the distance: falling from 20000 to 20 takes
    // 3316 samples, twice the 1658 of the way up. A move from 1000 to 1001 is finished by the
    // first sample.
    const struct {
        float from, to;
        int samples;
    } cases[] = {
        {1000.0f, 2000.0f, 1492},
        {20000.0f, 20.0f, 3316},
        {20.0f, 20000.0f, 1658},
        {1000.0f, 1001.0f, 1},
    };
    for (const auto& c : cases) {
        Engine engine = activeEngine(48000.0f, c.from);
        engineSetParameter(engine, 0, c.to);
        int samples = 0;
        const float zero = 0.0f;
        float out;
        // The cap keeps a glide that never settles from hanging the test. The count would then
        // miss the expected one.
        while (!settled(engine) && samples < 100000) {
            engineProcess(engine, &zero, &out, 1);
            ++samples;
        }
        EXPECT_EQ(samples, c.samples) << c.from << " -> " << c.to;
        EXPECT_EQ(bits(engine.design.cutoff_now), bits(c.to));
    }
}

TEST(Engine, EmptyBlockChangesNothing)
{
    Engine engine = activeEngine(48000.0f, 1000.0f);
    // Leaves a glide pending, so that processing even one sample would change the engine.
    engineSetParameter(engine, 0, 5000.0f);
    const Engine before = engine;
    float unused = 0.0f;
    engineProcess(engine, &unused, &unused, 0);
    EXPECT_TRUE(sameBits(engine, before));
}

TEST(Engine, InPlaceEqualsSeparateBuffers)
{
    const std::vector<float> input = noise(3000, 7);
    Engine separate = activeEngine(48000.0f, 1000.0f);
    // Copied before the new target is set, so both engines start from the same bits and then make
    // the same glide.
    Engine inPlace = separate;
    engineSetParameter(separate, 0, 8000.0f);
    engineSetParameter(inPlace, 0, 8000.0f);
    std::vector<float> out(input.size());
    std::vector<float> buffer = input;
    engineProcess(separate, input.data(), out.data(), static_cast<int32_t>(out.size()));
    // Input and output are one buffer here, so an input sample must be read before its place is
    // overwritten.
    engineProcess(inPlace, buffer.data(), buffer.data(), static_cast<int32_t>(buffer.size()));
    EXPECT_EQ(std::memcmp(out.data(), buffer.data(), out.size() * sizeof(float)), 0);
    EXPECT_TRUE(sameBits(separate, inPlace));
}

TEST(Engine, SameTargetAgainStaysSettled)
{
    Engine engine = activeEngine(48000.0f, 1000.0f);
    engineSetParameter(engine, 0, 1000.0f);
    const Engine before = engine;
    const float zero = 0.0f;
    float out;
    engineProcess(engine, &zero, &out, 1);
    // Only the design is compared, because the processed sample may change the history.
    EXPECT_TRUE(std::memcmp(&engine.design, &before.design, sizeof(qv_lp1_design)) == 0);
}

TEST(Engine, ActivationStartsSettledAtTheCurrentTarget)
{
    Engine engine = activeEngine(48000.0f, 1000.0f);
    const std::vector<float> input = noise(256, 3);
    std::vector<float> out(input.size());
    // Fills the history, so that the zeros expected after the reset mean something.
    engineProcess(engine, input.data(), out.data(), static_cast<int32_t>(out.size()));

    // Changed while inactive, then activated at other rates: no glide, fresh
    // rate-dependent fields, no history.
    const struct {
        float rate;
        uint32_t pole;
        uint32_t piOverRate;
    } cases[] = {{44100.0f, 0x3f7ed821u, bits(3.14159274f / 44100.0f)},
                 {96000.0f, 0x3f7f7739u, bits(3.14159274f / 96000.0f)},
                 {48000.0f, 0x3f7eef79u, 0x3889421fu}};
    // Each round changes the target and the rate without processing in between, so what is checked
    // next is the work of the reset alone.
    for (const auto& c : cases) {
        engineSetParameter(engine, 0, 2000.0f);
        engineSetSampleRate(engine, c.rate);
        engineReset(engine);
        EXPECT_TRUE(settled(engine)) << c.rate;
        EXPECT_EQ(bits(engine.design.cutoff_now), bits(2000.0f));
        // The pole depends on the rate: about 0.9955 at 44100 Hz and 0.9979 at 96000 Hz. One kept
        // from an earlier rate would change how long a glide lasts.
        EXPECT_EQ(bits(engine.design.lag.pole), c.pole) << c.rate;
        EXPECT_EQ(bits(engine.design.pi_over_rate), c.piOverRate) << c.rate;
        EXPECT_EQ(bits(engine.history.lp_prev), 0u);
        EXPECT_EQ(bits(engine.history.hp_scaled_prev), 0u);
        engineProcess(engine, input.data(), out.data(), static_cast<int32_t>(out.size()));
        engineSetParameter(engine, 0, 1000.0f);
    }
}

// The plain form: one qv_lp1_highpass per sample on the engine's own records.
void perSampleProcess(Engine& engine, const float* input, float* output, int32_t count)
{
    // Design and history are both updated inside the call, so each sample starts from what the one
    // before it left.
    for (int32_t i = 0; i < count; ++i)
        output[i] = qv_lp1_highpass(engine.design, engine.history, input[i]);
}

// Runs check once for each lane width of the gliding path that the processor
// can run (both give the same bits), then restores the one chosen at load.
template <class Check>
void forEachLaneWidth(Check check)
{
    const int32_t chosen = engineGlideLanes();
    for (int32_t lanes : {4, 8}) {
        // A width this processor cannot run is refused and skipped, so the check may run just
        // once.
        if (!engineSelectGlideLanes(lanes))
            continue;
        SCOPED_TRACE(testing::Message() << lanes << " lanes");
        check();
    }
    // Reached even when the check fails, since a fatal assertion returns from the check function
    // and not from this one.
    engineSelectGlideLanes(chosen);
}

TEST(Engine, GlideLaneWidths)
{
    EXPECT_TRUE(engineGlideLanes() == 4 || engineGlideLanes() == 8);
    const int32_t chosen = engineGlideLanes();
    EXPECT_FALSE(engineSelectGlideLanes(3));
    // A refused width must leave the current choice in place.
    EXPECT_EQ(engineGlideLanes(), chosen);
    EXPECT_TRUE(engineSelectGlideLanes(4)); // every processor runs four
    engineSelectGlideLanes(chosen);
}

// Random targets, block lengths and glide states; after every block the
// output and every field of the engine match the per-sample form.
void blockLoopMatchesThePerSampleForm()
{
    // The seed is fixed, so a failure comes back on the next run.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int32_t> blockLength(0, 700);
    const float rates[] = {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    // As long as the longest block that can be drawn. The shortest is 0, so empty blocks occur as
    // well.
    const std::vector<float> input = noise(700, 11);
    std::vector<float> fast(input.size());
    std::vector<float> plain(input.size());

    for (float rate : rates) {
        Engine engine = activeEngine(rate, 1000.0f);
        Engine reference = engine;
        for (int block = 0; block < 400; ++block) {
            // Half the draws make a far move, a fifth a tiny one of at most 0.2 percent, a tenth
            // repeat the goal and a tenth jump to a limit. The last tenth leaves target at 0,
            // which means no parameter is set and a running glide goes on across the block
            // boundary.
            const float draw = unit(random);
            float target = 0.0f;
            if (draw < 0.5f)
                target = 20.0f * std::pow(1000.0f, unit(random)); // a far move
            else if (draw < 0.7f)
                target = engine.design.cutoff_goal * (1.0f + 0.002f * unit(random)); // near: snaps soon
            else if (draw < 0.8f)
                target = engine.design.cutoff_goal; // unchanged
            else if (draw < 0.9f)
                target = unit(random) < 0.5f ? 20.0f : 20000.0f;
            if (target != 0.0f) {
                engineSetParameter(engine, 0, target);
                engineSetParameter(reference, 0, target);
            }
            const int32_t count = blockLength(random);
            engineProcess(engine, input.data(), fast.data(), count);
            perSampleProcess(reference, input.data(), plain.data(), count);
            ASSERT_EQ(std::memcmp(fast.data(), plain.data(), size_t(count) * sizeof(float)), 0)
                << "rate " << rate << " block " << block;
            // The state is compared too, because a difference there might reach the output only in
            // a later block.
            ASSERT_TRUE(sameBits(engine, reference)) << "rate " << rate << " block " << block;
        }
    }
}

TEST(Engine, BlockLoopMatchesThePerSampleForm) { forEachLaneWidth(blockLoopMatchesThePerSampleForm); }

// Glide states the parameter path rarely makes: one glide settled while the
// other moves, a history that is not finite.
void blockLoopMatchesInUnusualStates()
{
    const std::vector<float> input = noise(1000, 5);
    const struct {
        const char* what;
        // Writes the fields directly, since setting a parameter would not lead to these states.
        void (*prepare)(Engine&);
    } cases[] = {
        {"only the cutoff glides", [](Engine& e) { e.design.cutoff_now = 3000.0f; }},
        {"only the warp glides", [](Engine& e) { e.design.warp_now = 3000.0f; }},
        {"fixed warp", [](Engine& e) { e.design.warp_mix = 0.0f; e.design.cutoff_goal = 5000.0f; }},
        {"no glide", [](Engine& e) { e.design.lag.pole = 0.0f; e.design.cutoff_goal = 5000.0f; }},
        {"NaN target", [](Engine& e) { e.design.cutoff_goal = std::numeric_limits<float>::quiet_NaN(); }},
        {"NaN history", [](Engine& e) { e.history.lp_prev = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const auto& c : cases) {
        // 1 is less than a full group of lanes, and 7 and 333 leave samples over after groups of
        // four or eight. 1000 divides evenly by both.
        for (int32_t count : {1, 7, 333, 1000}) {
            Engine engine = activeEngine(48000.0f, 1000.0f);
            c.prepare(engine);
            // Copied after the preparation, so both engines start in the same unusual state.
            Engine reference = engine;
            std::vector<float> fast(input.size()), plain(input.size());
            // Repeated blocks show that the state carried from one to the next matches too.
            for (int repeat = 0; repeat < 4; ++repeat) {
                engineProcess(engine, input.data(), fast.data(), count);
                perSampleProcess(reference, input.data(), plain.data(), count);
                // A byte comparison is needed here because the NaN cases can produce NaN output,
                // which == would report as different.
                ASSERT_EQ(std::memcmp(fast.data(), plain.data(), size_t(count) * sizeof(float)), 0)
                    << c.what << ", blocks of " << count;
                ASSERT_TRUE(sameBits(engine, reference)) << c.what << ", blocks of " << count;
            }
        }
    }
}

TEST(Engine, BlockLoopMatchesThePerSampleFormInUnusualStates) { forEachLaneWidth(blockLoopMatchesInUnusualStates); }

} // namespace
