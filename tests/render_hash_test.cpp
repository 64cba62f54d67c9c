// One fixed render through the loaded module, hashed: every build (optimised,
// -O3 with FMA available, unoptimised, Windows) must produce the same bits.
// Twelve seconds of deterministic noise, impulses and silence go through a
// fixed script of host events: parameter queues with points at the block
// start, inside, at the last sample and several at once, out-of-range and
// foreign queues, state loads and saves, empty blocks, block sizes from 1 to
// 4096, and re-activation at 44100, 48000 and 96000 Hz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "host/module_loader.h"
#include "host/parameter_changes.h"
#include "host/plugin_instance.h"
#include "tests/support/test_support.h"

namespace {

// xorshift32: the same integer sequence on every compiler and platform.
struct Prng {
    uint32_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint32_t below(uint32_t n) { return next() % n; }
    // A multiple of 2^-24 in [-1, 1): exact in single precision.
    float signedUnit() { return static_cast<float>(static_cast<int32_t>(next()) >> 8) * (1.0f / 8388608.0f); }
    // A multiple of 2^-32 in [0, 1): exact in double precision.
    double unit() { return static_cast<double>(next()) * (1.0 / 4294967296.0); }
};

// FNV-1a, 64 bits, over little-endian bytes.
struct Fnv1a {
    uint64_t value = 0xcbf29ce484222325ull;
    void byte(uint8_t b)
    {
        value ^= b;
        value *= 0x100000001b3ull;
    }
    void word(uint32_t w)
    {
        for (int i = 0; i < 4; ++i)
            byte(static_cast<uint8_t>(w >> (8 * i)));
    }
    void sample(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        word(bits);
    }
};

// Four seconds of input at the rate: loud noise, silence, a train of
// impulses of both signs, quiet noise, silence.
std::vector<float> segmentInput(double sampleRate, uint32_t seed)
{
    const auto second = static_cast<size_t>(sampleRate);
    std::vector<float> input(4 * second, 0.0f);
    Prng noise{seed};
    for (size_t i = 0; i < second; ++i)
        input[i] = noise.signedUnit();
    for (size_t i = second + second / 2; i < 2 * second + second / 2; i += 997)
        input[i] = (i / 997) % 2 != 0 ? 1.0f : -0.25f;
    for (size_t i = 2 * second + second / 2; i < 3 * second + second / 2; ++i)
        input[i] = noise.signedUnit() * 0.001f;
    return input;
}

constexpr int32_t blockSizes[] = {1, 7, 32, 64, 100, 128, 256, 441, 480, 512, 1000, 1024, 2048, 4096};
// Normalized values the script draws from besides random ones: the ends, out
// of range on both sides (clamped), the default and the middle.
constexpr double specialValues[] = {0.0, 1.0, -0.25, 1.5, 0.5767507096020995, 0.5};
// State loads: in range, out of range (clamped) and infinite (clamped).
constexpr float loadedCutoffs[] = {440.0f, 20.0f, 20000.0f, 5.0f, 100000.0f, INFINITY, -INFINITY, 1234.5f};

double scriptValue(Prng& script)
{
    if (script.below(4) == 0)
        return specialValues[script.below(std::size(specialValues))];
    return script.unit();
}

struct SegmentResult {
    uint64_t hash;
    double energy;
};

// One segment: activation at the rate, then the block script over the input.
SegmentResult renderSegment(PluginInstance& plugin, double sampleRate, uint32_t seed)
{
    EXPECT_TRUE(plugin.activate(sampleRate, 4096)) << sampleRate;
    const std::vector<float> input = segmentInput(sampleRate, seed);
    std::vector<float> output(4096);
    Prng script{seed * 2654435761u + 1};
    Fnv1a hash;
    double energy = 0.0;
    size_t at = 0;
    for (int block = 0; at < input.size(); ++block) {
        const auto remaining = static_cast<int32_t>(input.size() - at);
        int32_t size = std::min(blockSizes[script.below(std::size(blockSizes))], remaining);
        if (block % 37 == 36)
            size = 0; // a parameter flush
        ParameterChanges changes;
        const int32_t last = size > 0 ? size - 1 : 0;
        switch (script.below(10)) {
        case 0: changes.add(cutoffId, {{0, scriptValue(script)}}); break;
        case 1: changes.add(cutoffId, {{size / 2, scriptValue(script)}}); break;
        case 2: changes.add(cutoffId, {{last, scriptValue(script)}}); break;
        case 3:
            changes.add(cutoffId, {{0, scriptValue(script)}, {size / 3, scriptValue(script)},
                                      {size / 2, scriptValue(script)}, {last, scriptValue(script)}});
            break;
        case 4: // a foreign parameter beside the cutoff, and a point before the block
            changes.add(0x12345678, {{0, scriptValue(script)}});
            changes.add(cutoffId, {{-1, scriptValue(script)}});
            break;
        case 5: EXPECT_EQ(plugin.setState(loadedCutoffs[script.below(std::size(loadedCutoffs))]), kResultOk); break;
        case 6: {
            float saved = 0.0f;
            EXPECT_EQ(plugin.getState(&saved), kResultOk);
            hash.sample(saved);
            break;
        }
        case 7: // a load and a change in the same block: the change applies last
            EXPECT_EQ(plugin.setState(loadedCutoffs[script.below(std::size(loadedCutoffs))]), kResultOk);
            changes.add(cutoffId, {{0, scriptValue(script)}, {last, scriptValue(script)}});
            break;
        default: break; // no events
        }
        if (block == 500) { // re-activation at the same rate resets the filter
            EXPECT_EQ(plugin.deactivate(), kResultOk);
            EXPECT_TRUE(plugin.activate(sampleRate, 4096));
        }
        EXPECT_EQ(plugin.process(input.data() + at, output.data(), size, changes.changes()), kResultOk);
        for (int32_t i = 0; i < size; ++i) {
            hash.sample(output[i]);
            energy += static_cast<double>(output[i]) * output[i];
        }
        at += static_cast<size_t>(size);
    }
    EXPECT_EQ(plugin.deactivate(), kResultOk);
    return {hash.value, energy};
}

struct SegmentCase {
    double sampleRate;
    uint32_t seed;
    uint64_t expectedHash;
};

// The stored hashes, one per segment and one over all of them; the segments
// run in this order on one instance.
constexpr SegmentCase segments[] = {
    {44100.0, 0x9e3779b9u, 0xf3a0a09becc75aa4ull},
    {48000.0, 0x7f4a7c15u, 0xd9444d2d96d924f1ull},
    {96000.0, 0x85ebca6bu, 0x740f59ce109b146aull},
};
constexpr uint64_t expectedTotalHash = 0xc9362cd58857efaaull;

TEST(RenderHash, TwelveSecondsThroughTheLoadedModuleGiveTheStoredBits)
{
    LoadedModule module;
    ASSERT_TRUE(module.load(QV_MODULE_FILE)) << module.error();
    PluginInstance plugin(module.factory());
    ASSERT_TRUE(plugin.create());
    Fnv1a total;
    for (const SegmentCase& segment : segments) {
        const SegmentResult result = renderSegment(plugin, segment.sampleRate, segment.seed);
        EXPECT_GT(result.energy, 1.0) << segment.sampleRate; // the hash is not one of silence
        EXPECT_EQ(result.hash, segment.expectedHash)
            << segment.sampleRate << " Hz: 0x" << std::hex << result.hash;
        for (int i = 0; i < 8; ++i)
            total.byte(static_cast<uint8_t>(result.hash >> (8 * i)));
    }
    EXPECT_EQ(total.value, expectedTotalHash) << "all segments: 0x" << std::hex << total.value;
}

} // namespace
