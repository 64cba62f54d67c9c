// One fixed render through each loaded module, hashed: every build
// (optimised, -O3 with FMA available, unoptimised, Windows, aarch64) and every
// format (VST 3, CLAP, LV2, and the Audio Unit's Linux stand-in) must produce
// the same bits. Twelve seconds of
// deterministic noise, impulses and silence go through a fixed script of host
// events: parameter changes at the block start, inside, at the last sample
// and several at once, out-of-range and foreign ones, state loads and saves,
// empty blocks, block sizes from 1 to 4096, and re-activation at 44100, 48000
// and 96000 Hz. Each format's driver sends the script as its hosts do: VST 3
// queues, CLAP value events, the LV2 control port written before each run
// (a change later in a block acts after it, so it is written after the run),
// Audio Unit parameter events scheduled for each render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/params.h"
#include "host/clap_host.h"
#include "host/module_loader.h"
#include "host/parameter_changes.h"
#include "shared/block_edge.h"
#include "host/plugin_instance.h"
#ifdef QV_LV2_BUNDLE
#include "host/lv2_host.h"
#endif
#ifdef QV_AU_BUNDLE
#include "host/au_host.h"
#endif
#include "tests/support/test_support.h"

namespace {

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

// The changes of one block: per parameter, (offset, normalized value)
// points in offset order, as a VST 3 queue holds them.
struct BlockChange {
    uint32_t param;
    std::vector<std::pair<int32_t, double>> points;
};
using BlockChanges = std::vector<BlockChange>;

// What the script asks of a plug-in, in each format's own calls.
class FormatDriver {
public:
    virtual ~FormatDriver() = default;
    virtual bool ready() const = 0; // loaded and created
    virtual bool activate(double sampleRate) = 0;
    virtual void deactivate() = 0;
    virtual bool load(float cutoffHz) = 0;
    virtual bool save() = 0;
    virtual bool process(const float* in, float* out, int32_t size, const BlockChanges& changes) = 0;
};

class Vst3Driver : public FormatDriver {
public:
    Vst3Driver() : plugin_(loadedFactory(module_)) { created_ = module_.factory() != nullptr && plugin_.create(); }
    bool ready() const override { return created_; }
    bool activate(double sampleRate) override { return plugin_.activate(sampleRate, 4096); }
    void deactivate() override { EXPECT_EQ(plugin_.deactivate(), kResultOk); }
    bool load(float cutoffHz) override { return plugin_.setState(cutoffHz) == kResultOk; }
    bool save() override
    {
        float saved = 0.0f;
        return plugin_.getState(&saved) == kResultOk;
    }
    bool process(const float* in, float* out, int32_t size, const BlockChanges& changes) override
    {
        ParameterChanges queues;
        for (const BlockChange& c : changes)
            queues.add(c.param, c.points);
        return plugin_.process(in, out, size, queues.changes()) == kResultOk;
    }

private:
    static IPluginFactory3* loadedFactory(LoadedModule& module)
    {
        EXPECT_TRUE(module.load(QV_MODULE_FILE)) << module.error();
        return module.factory();
    }

    LoadedModule module_;
    PluginInstance plugin_;
    bool created_ = false;
};

// Every point at an offset in the block becomes a value event; the events
// are sorted by time, as CLAP hosts send them.
class ClapDriver : public FormatDriver {
public:
    ClapDriver()
    {
        EXPECT_TRUE(module_.load(QV_CLAP_FILE)) << module_.error();
        created_ = module_.factory() != nullptr && plugin_.create();
    }
    bool ready() const override { return created_; }
    bool activate(double sampleRate) override { return plugin_.activate(sampleRate, 4096); }
    void deactivate() override { plugin_.deactivate(); }
    bool load(float cutoffHz) override { return plugin_.load(cutoffHz); }
    bool save() override
    {
        float saved = 0.0f;
        return plugin_.save(&saved);
    }
    bool process(const float* in, float* out, int32_t size, const BlockChanges& changes) override
    {
        std::vector<ClapChange> events;
        for (const BlockChange& c : changes)
            for (const auto& [offset, value] : c.points)
                if (offset >= 0)
                    events.push_back({static_cast<uint32_t>(offset), c.param, value});
        std::stable_sort(events.begin(), events.end(), [](const ClapChange& a, const ClapChange& b) {
            return a.time < b.time;
        });
        return plugin_.process(in, out, static_cast<uint32_t>(size), events) == CLAP_PROCESS_CONTINUE;
    }

private:
    ClapModule module_;
    ClapInstance plugin_{module_};
    bool created_ = false;
};

#ifdef QV_LV2_BUNDLE
// The control port in Hz, as the host holds it: a load or a change at offset
// 0 is written before the run, the block's last later change after it. An
// instance's rate is fixed, so a new rate is a new instance, which starts
// on the port's value as the others start on theirs.
class Lv2Driver : public FormatDriver {
public:
    Lv2Driver() { EXPECT_TRUE(module_.load(QV_LV2_BUNDLE)) << module_.error(); }
    bool ready() const override { return module_.descriptor() != nullptr; }
    bool activate(double sampleRate) override
    {
        if (sampleRate == rate_) {
            plugin_.restart();
            return true;
        }
        rate_ = sampleRate;
        return plugin_.start(sampleRate);
    }
    void deactivate() override {}
    bool load(float cutoffHz) override
    {
        portHz_ = cutoffHz;
        return true;
    }
    bool save() override { return true; } // hosts save the port themselves
    bool process(const float* in, float* out, int32_t size, const BlockChanges& changes) override
    {
        std::vector<float> scratch(in, in + size); // the run may write in place
        double normalized = 0.0;
        if (edgeValue(changes, true, &normalized))
            portHz_ = hz(normalized);
        plugin_.run(scratch.data(), out, static_cast<uint32_t>(size), portHz_);
        if (edgeValue(changes, false, &normalized))
            portHz_ = hz(normalized);
        return true;
    }

private:
    static float hz(double normalized)
    {
        return static_cast<float>(paramNormalizedToPlain(parameterInData[parameterCutoff], normalized));
    }
    // The block-edge rule on each of the cutoff's lists; a later list wins.
    static bool edgeValue(const BlockChanges& changes, bool start, double* value)
    {
        bool found = false;
        for (const BlockChange& c : changes)
            if (c.param == cutoffId && edgeValueOf(c.points, start, value))
                found = true;
        return found;
    }

    Lv2Module module_;
    Lv2Instance plugin_{module_};
    double rate_ = 0.0;
    float portHz_ = static_cast<float>(parameterInData[parameterCutoff].plainDefault);
};
#endif

#ifdef QV_AU_BUNDLE
// As Audio Unit hosts send automation: each block's points as immediate
// events of ScheduleParameters, in Hz, for the render about to happen. An
// activation is Initialize at the rate; a new rate needs Uninitialize first.
class AuDriver : public FormatDriver {
public:
    AuDriver()
    {
        EXPECT_TRUE(module_.load(QV_AU_BUNDLE)) << module_.error();
        opened_ = module_.factory() != nullptr && plugin_.open();
    }
    bool ready() const override { return opened_; }
    bool activate(double sampleRate) override { return plugin_.start(sampleRate); }
    void deactivate() override { EXPECT_EQ(plugin_.uninitialize(), noErr); }
    bool load(float cutoffHz) override { return plugin_.load(cutoffHz); }
    bool save() override
    {
        float saved = 0.0f;
        return plugin_.save(&saved);
    }
    bool process(const float* in, float* out, int32_t size, const BlockChanges& changes) override
    {
        std::vector<AudioUnitParameterEvent> events;
        for (const BlockChange& c : changes)
            for (const auto& [offset, value] : c.points)
                if (offset >= 0) {
                    AudioUnitParameterEvent e{kAudioUnitScope_Global, 0, c.param, kParameterEvent_Immediate, {}};
                    e.eventValues.immediate = {static_cast<uint32_t>(offset), hz(value)};
                    events.push_back(e);
                }
        std::vector<float> scratch(in, in + size);
        return plugin_.scheduleParameters(events.data(), static_cast<uint32_t>(events.size())) == noErr &&
               plugin_.process(scratch.data(), out, static_cast<uint32_t>(size)) == noErr;
    }

private:
    static float hz(double normalized)
    {
        return static_cast<float>(paramNormalizedToPlain(parameterInData[parameterCutoff], normalized));
    }

    AuModule module_;
    AuInstance plugin_{module_};
    bool opened_ = false;
};
#endif

struct SegmentResult {
    uint64_t hash;
    double energy;
};

// One segment: activation at the rate, then the block script over the input.
SegmentResult renderSegment(FormatDriver& plugin, double sampleRate, uint32_t seed)
{
    EXPECT_TRUE(plugin.activate(sampleRate)) << sampleRate;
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
        BlockChanges changes;
        const int32_t last = size > 0 ? size - 1 : 0;
        switch (script.below(10)) {
        case 0: changes.push_back({cutoffId, {{0, scriptValue(script)}}}); break;
        case 1: changes.push_back({cutoffId, {{size / 2, scriptValue(script)}}}); break;
        case 2: changes.push_back({cutoffId, {{last, scriptValue(script)}}}); break;
        case 3:
            changes.push_back({cutoffId, {{0, scriptValue(script)}, {size / 3, scriptValue(script)},
                                          {size / 2, scriptValue(script)}, {last, scriptValue(script)}}});
            break;
        case 4: // a foreign parameter beside the cutoff, and a point before the block
            changes.push_back({0x12345678, {{0, scriptValue(script)}}});
            changes.push_back({cutoffId, {{-1, scriptValue(script)}}});
            break;
        case 5: EXPECT_TRUE(plugin.load(loadedCutoffs[script.below(std::size(loadedCutoffs))])); break;
        case 6: EXPECT_TRUE(plugin.save()); break;
        case 7: // a load and a change in the same block: the change applies last
            EXPECT_TRUE(plugin.load(loadedCutoffs[script.below(std::size(loadedCutoffs))]));
            changes.push_back({cutoffId, {{0, scriptValue(script)}, {last, scriptValue(script)}}});
            break;
        default: break; // no events
        }
        if (block == 500) { // re-activation at the same rate resets the filter
            plugin.deactivate();
            EXPECT_TRUE(plugin.activate(sampleRate));
        }
        EXPECT_TRUE(plugin.process(input.data() + at, output.data(), size, changes));
        for (int32_t i = 0; i < size; ++i) {
            hash.sample(output[i]);
            energy += static_cast<double>(output[i]) * output[i];
        }
        at += static_cast<size_t>(size);
    }
    plugin.deactivate();
    return {hash.value, energy};
}

struct SegmentCase {
    double sampleRate;
    uint32_t seed;
    uint64_t expectedHash;
};

// The stored hashes, one per segment and one over all of them, the same for
// every format; the segments run in this order on one instance.
constexpr SegmentCase segments[] = {
    {44100.0, 0x9e3779b9u, 0xba527f24c0ce836bull},
    {48000.0, 0x7f4a7c15u, 0x07924199f2a804edull},
    {96000.0, 0x85ebca6bu, 0x6d8b22f46f61ef75ull},
};
constexpr uint64_t expectedTotalHash = 0x9602313f92bc080cull;

void expectStoredBits(FormatDriver& plugin)
{
    ASSERT_TRUE(plugin.ready());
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

// Every format this build makes is driven below: a new one needs its driver.
TEST(RenderHash, EveryFormatBuiltHereIsDriven)
{
    std::string driven = "vst3,clap";
#ifdef QV_LV2_BUNDLE
    driven += ",lv2";
#endif
#ifdef QV_AU_BUNDLE
    driven += ",au";
#endif
    EXPECT_EQ(driven, QV_BUILT_FORMATS);
}

TEST(RenderHash, TwelveSecondsThroughTheVst3ModuleGiveTheStoredBits)
{
    Vst3Driver plugin;
    expectStoredBits(plugin);
}

TEST(RenderHash, TwelveSecondsThroughTheClapModuleGiveTheStoredBits)
{
    ClapDriver plugin;
    expectStoredBits(plugin);
}

#ifdef QV_AU_BUNDLE
TEST(RenderHash, TwelveSecondsThroughTheAudioUnitGiveTheStoredBits)
{
    AuDriver plugin;
    expectStoredBits(plugin);
}
#endif

#ifdef QV_LV2_BUNDLE
TEST(RenderHash, TwelveSecondsThroughTheLv2ModuleGiveTheStoredBits)
{
    Lv2Driver plugin;
    expectStoredBits(plugin);
}
#endif

} // namespace
