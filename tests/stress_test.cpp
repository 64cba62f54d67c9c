// Two threads on one component for a bounded time: an audio thread processes
// blocks with parameter changes while a control thread loads and saves state
// without pause.
//
// How the test sees what happened, without touching anything the two threads
// share outside the lock:
// - Every value has a class in its two lowest mantissa bits: loads end in 3,
//   block-start points in 1, block-end points in 2, so a value alone tells
//   where it came from. Loads are numbered by their bits.
// - Each block carries a point at offset 0 (value V) and one at the last
//   sample (value W); both always differ from what the audio thread holds, so
//   processParams always takes them and hands them to the engine, whether or
//   not its try held the lock (only the shared copy waits for the lock).
// - So every block is filtered toward V: the test filters a copy of the engine
//   as it was before the call toward V and compares it bit for bit with the
//   engine and the output after the call; and the engine's target after the
//   call is W.
// - The host's getParameterCount, which processParams calls right after its
//   try and reconciliation, records the engine's target there: a load value
//   there was taken by a try that held the lock. Loads are taken in order.
// - Both threads count their own sched_yield and heap calls (call_counters).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/call_counters.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "host/memory_stream.h"
#include "host/parameter_changes.h"
#include "vst3/plugin.h"
#include "host/plugin_instance.h"
#include "host/static_unknown.h"
#include "tests/support/test_support.h"

extern "C" IPluginFactory3* GetPluginFactory();

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t blockLength = 32;
constexpr auto runTime = std::chrono::milliseconds(1500);
constexpr size_t blockCapacity = 3'000'000;
constexpr size_t saveCapacity = 4'000'000;
constexpr uint32_t loadClass = 3, startClass = 1, endClass = 2;

const ParamDescriptor& cutoff = parameterInData[parameterCutoff];

uint32_t classOf(float value) { return std::bit_cast<uint32_t>(value) & 3u; }

float withClass(float value, uint32_t cls) { return std::bit_cast<float>((std::bit_cast<uint32_t>(value) & ~3u) | cls); }

// Loads take the floats of class 3 in [2048, 4096) Hz in turn: 2^21 of them,
// each telling its load number modulo 2^21.
constexpr uint32_t loadBase = 0x45000000u; // 2048.0f
constexpr int64_t loadCycle = int64_t(1) << 21;

float loadValue(int64_t n) { return std::bit_cast<float>(loadBase + static_cast<uint32_t>(n % loadCycle) * 4u + loadClass); }

bool isLoadValue(float value)
{
    return classOf(value) == loadClass && value >= 2048.0f && value < 4096.0f;
}

int64_t loadResidue(float value) { return (std::bit_cast<uint32_t>(value) - loadBase) >> 2; }

// What processParams stores for a normalized point value.
float applied(double normalized)
{
    return static_cast<float>(paramConstrainPlain(cutoff, paramNormalizedToPlain(cutoff, normalized)));
}

struct Point {
    double normalized;
    float value; // what processParams makes of it
};

// count points from hz upward whose values carry the class cls, all distinct.
// Made before the threads start, well inside the range so the search is short.
std::vector<Point> pointsFrom(float hz, uint32_t cls, size_t count)
{
    std::vector<Point> points;
    for (float plain = withClass(hz, cls); points.size() < count;
         plain = std::bit_cast<float>(std::bit_cast<uint32_t>(plain) + 4)) {
        const double normalized = paramPlainToNormalized(cutoff, plain);
        const float value = applied(normalized);
        if (classOf(value) == cls && (points.empty() || value > points.back().value))
            points.push_back({normalized, value});
    }
    return points;
}

std::atomic<int64_t> loadsStarted{0}; // set before each load is handed over
std::atomic<int64_t> loadsDone{0};    // set after it returned

// The host's parameter changes: one queue, observed at each processParams call.
struct ObservedChanges {
    const IParameterChangesVtbl* lpVtbl;
    ParamQueue* queue;
    const Plugin* plugin;
    int edge = 0;
    float targetAtTry[2] = {};
    int64_t startedAtTry[2] = {};
    int64_t doneAtTry[2] = {};
};


int32_t observedCount(void* self)
{
    auto* c = static_cast<ObservedChanges*>(self);
    if (c->edge < 2) {
        c->targetAtTry[c->edge] = c->plugin->engine.design.cutoff_goal;
        c->startedAtTry[c->edge] = loadsStarted.load();
        c->doneAtTry[c->edge] = loadsDone.load();
    }
    ++c->edge;
    return 1;
}

IParamValueQueue* observedQueue(void* self, int32_t index)
{
    return index == 0 ? reinterpret_cast<IParamValueQueue*>(static_cast<ObservedChanges*>(self)->queue) : nullptr;
}

IParamValueQueue* noAdd(void*, const ParamID*, int32_t*) { return nullptr; }

constexpr IParameterChangesVtbl observedVtbl = {hostStaticUnknown, observedCount, observedQueue, noAdd};

// Whether the block just processed was filtered toward goal: the engine as it
// stood before the call, filtered again toward goal, equals the engine and the
// output after the call bit for bit (the target aside, which the block end may
// have moved). The input repeats every block and keeps changing within it, so
// the filter's state stays far from subnormal numbers and the copy, filtered
// outside the process call's flush-to-zero mode, comes out the same.
bool filteredToward(const Engine& before, float goal, const Engine& after, const float* in, const float* out)
{
    Engine copy = before;
    copy.design.cutoff_goal = goal;
    float again[blockLength];
    engineProcess(copy, in, again, blockLength);
    copy.design.cutoff_goal = after.design.cutoff_goal;
    return std::memcmp(&copy, &after, sizeof copy) == 0 && std::memcmp(again, out, sizeof again) == 0;
}

struct AudioReport {
    int64_t blocks = 0;
    int64_t loadsTaken = 0;
    int64_t loadsTakenOutOfOrder = 0;
    int64_t startsMissed = 0; // blocks not filtered toward V
    int64_t endsMissed = 0;   // blocks whose engine target after the call is not W
    Clock::duration longest{};
    CallCounts calls;
    std::vector<float> appliedValues; // every V and W handed to the component
};

struct ControlReport {
    int64_t loads = 0;
    int64_t saves = 0;
    int64_t failed = 0;
    CallCounts calls;
    std::vector<float> saved;
};

// Tracks which load the engine took last. A loaded value in the engine's
// target was taken by a try that held the lock, so every try is observed.
struct LoadTracker {
    int64_t taken = 0;
    int64_t outOfOrder = 0;
    // target: the engine's target right after a try; started: loads begun by
    // then. Of the loads that end in the target's number, the latest begun.
    void observe(float target, int64_t started)
    {
        if (!isLoadValue(target))
            return;
        const int64_t behind = ((started - loadResidue(target)) % loadCycle + loadCycle) % loadCycle;
        outOfOrder += started - behind < taken ? 1 : 0;
        taken = std::max(taken, started - behind);
    }
};

struct PointTables {
    std::vector<Point> lowStarts = pointsFrom(400.0f, startClass, 4096);
    std::vector<Point> highStarts = pointsFrom(6000.0f, startClass, 4096);
    std::vector<Point> ends = pointsFrom(1000.0f, endClass, 4096);
};

void audioThread(PluginInstance& plugin, const PointTables& tables, const Clock::time_point deadline,
                 AudioReport& report)
{
    const Plugin& record = *reinterpret_cast<const Plugin*>(plugin.component());
    ParameterChanges host;
    ParamQueue& queue = host.add(cutoffId, {{0, 0.5}, {blockLength - 1, 0.5}});
    ObservedChanges changes{&observedVtbl, &queue, &record};
    std::vector<float> in(blockLength);
    for (int32_t i = 0; i < blockLength; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>((i * 7919) % 61 - 30) / 64.0f;
    std::vector<float> out(blockLength);
    report.appliedValues.reserve(2 * blockCapacity);
    LoadTracker loads;
    size_t endIndex = 0;
    // The first block after activation takes its changes without a glide;
    // the blocks observed below all glide.
    plugin.process(in.data(), out.data(), blockLength);
    const CallCounts before = callCounters::thisThread();

    for (size_t n = 0; n < blockCapacity && Clock::now() < deadline; ++n) {
        const Engine engineBefore = record.engine;
        const float previous = engineBefore.design.cutoff_goal;
        // V far from the engine's target: the targets ever given lie in
        // [400, 7000] Hz, so the cutoff stays there too.
        const std::vector<Point>& starts = previous < 1600.0f ? tables.highStarts : tables.lowStarts;
        const Point start = starts[n % starts.size()];
        // W never the engine's target, which may be an earlier W.
        Point end = tables.ends[endIndex++ % tables.ends.size()];
        if (end.value == previous)
            end = tables.ends[endIndex++ % tables.ends.size()];
        queue.points[0] = {0, start.normalized};
        queue.points[1] = {blockLength - 1, end.normalized};
        report.appliedValues.push_back(start.value);
        report.appliedValues.push_back(end.value);
        changes.edge = 0;

        const auto started = Clock::now();
        plugin.process(in.data(), out.data(), blockLength, reinterpret_cast<IParameterChanges*>(&changes));
        const auto took = Clock::now() - started;
        report.longest = std::max(report.longest, took);

        report.startsMissed += filteredToward(engineBefore, start.value, record.engine, in.data(), out.data()) ? 0 : 1;
        report.endsMissed += record.engine.design.cutoff_goal == end.value ? 0 : 1;
        loads.observe(changes.targetAtTry[0], changes.startedAtTry[0]);
        loads.observe(changes.targetAtTry[1], changes.startedAtTry[1]);
        ++report.blocks;
    }
    report.calls = callCounters::thisThread() - before;
    report.loadsTaken = loads.taken;
    report.loadsTakenOutOfOrder = loads.outOfOrder;
}

void controlThread(PluginInstance& plugin, const std::atomic<bool>& audioDone, ControlReport& report)
{
    IComponent* component = plugin.component();
    MemoryStream source(floatBlob(0.0f));
    MemoryStream target;
    target.bytes.reserve(16);
    report.saved.reserve(saveCapacity);
    const CallCounts before = callCounters::thisThread();
    for (int64_t n = 1; !audioDone.load() && report.saved.size() < saveCapacity; ++n) {
        source.bytes = floatBlob(loadValue(n));
        source.position = 0;
        loadsStarted = n;
        report.failed += component->lpVtbl->setState(component, source.stream()) == kResultOk ? 0 : 1;
        loadsDone = n;
        ++report.loads;

        target.bytes.clear();
        target.position = 0;
        if (component->lpVtbl->getState(component, target.stream()) != kResultOk || target.bytes.size() != 4) {
            ++report.failed;
            continue;
        }
        const uint32_t bits = uint32_t(target.bytes[0]) | uint32_t(target.bytes[1]) << 8 |
                              uint32_t(target.bytes[2]) << 16 | uint32_t(target.bytes[3]) << 24;
        report.saved.push_back(std::bit_cast<float>(bits));
        ++report.saves;
    }
    report.calls = callCounters::thisThread() - before;
}

TEST(StateStress, LoadsAndSavesBesideTheAudioThread)
{
    PluginInstance plugin(GetPluginFactory());
    ASSERT_TRUE(plugin.create());
    ASSERT_TRUE(plugin.activate(48000));
    const PointTables tables;

    AudioReport audio;
    ControlReport control;
    std::atomic<bool> audioDone{false};
    const auto deadline = Clock::now() + runTime;
    std::thread controller([&] { controlThread(plugin, audioDone, control); });
    std::thread processor([&] {
        audioThread(plugin, tables, deadline, audio);
        audioDone = true;
    });
    processor.join();
    controller.join();

    std::printf("[ stress   ] %lld process calls, %lld loads (the engine took up to load #%lld), %lld saves\n",
                static_cast<long long>(audio.blocks), static_cast<long long>(control.loads),
                static_cast<long long>(audio.loadsTaken), static_cast<long long>(control.saves));
    std::printf("[ stress   ] control-thread yields while waiting: %lld; audio-thread yields: %lld, heap calls: %lld\n",
                control.calls.yields, audio.calls.yields, audio.calls.heapCalls());
    std::printf("[ stress   ] longest process call: %.1f us\n",
                std::chrono::duration<double, std::micro>(audio.longest).count());

    EXPECT_GT(audio.blocks, 1000);
    EXPECT_GT(control.loads, 1000);
    EXPECT_EQ(control.failed, 0);
    EXPECT_EQ(audio.startsMissed, 0) << "a block start's change did not reach the engine";
    EXPECT_EQ(audio.endsMissed, 0) << "a block end's change did not reach the engine";
    EXPECT_EQ(audio.loadsTakenOutOfOrder, 0) << "an older load was taken after a newer one";
    EXPECT_GT(audio.loadsTaken, 0) << "no load reached the engine";

    // Every saved value was loaded, or handed over as a point, or the default.
    std::vector<float> given = audio.appliedValues;
    std::sort(given.begin(), given.end());
    auto wasLoaded = [&](float value) {
        const int64_t residue = loadResidue(value);
        return residue == 0 ? control.loads >= loadCycle : residue <= control.loads;
    };
    int64_t invented = 0;
    for (const float value : control.saved) {
        const bool loaded = isLoadValue(value) && wasLoaded(value);
        const bool handed = std::binary_search(given.begin(), given.end(), value);
        if (!loaded && !handed && value != 1000.0f)
            ++invented;
    }
    EXPECT_EQ(invented, 0) << "a save returned a value that was never loaded or applied";

    if (callCounters::available()) {
        EXPECT_EQ(audio.calls.yields, 0) << "the audio thread yielded";
        EXPECT_EQ(audio.calls.heapCalls(), 0) << "the audio thread called the heap";
    }
}

// A save on the control thread (a DAW's autosave or undo snapshot) may hold
// the lock just as playback starts: the first block's change at offset 0 still
// takes effect at once, so every render starts on its cutoff without a glide.
TEST(StateStress, FirstBlocksStartOnTheirCutoffBesideSaves)
{
    constexpr int renders = 3000;
    const std::vector<float> input = noise(blockLength);
    Engine settled;
    engineInit(settled);
    engineSetParameter(settled, parameterCutoff, cutoffOf(normalizedOf(3000.0)));
    engineSetSampleRate(settled, 48000.0f);
    engineReset(settled);
    std::vector<float> expected(blockLength);
    engineProcess(settled, input.data(), expected.data(), blockLength);

    PluginInstance plugin(GetPluginFactory());
    ASSERT_TRUE(plugin.create());
    std::atomic<bool> done{false};
    std::thread saver([&] {
        float saved = 0.0f;
        while (!done.load())
            plugin.getState(&saved);
    });
    int differing = 0;
    for (int n = 0; n < renders; ++n) {
        ASSERT_TRUE(plugin.activate(48000));
        ParameterChanges changes;
        changes.add(cutoffId, {{0, normalizedOf(3000.0)}});
        std::vector<float> out(blockLength);
        plugin.process(input.data(), out.data(), blockLength, changes.changes());
        differing += bitsOf(out) == bitsOf(expected) ? 0 : 1;
        plugin.deactivate();
        ASSERT_EQ(plugin.setState(1000.0f), kResultOk);
    }
    done = true;
    saver.join();
    EXPECT_EQ(differing, 0) << "renders that did not start on their cutoff";
}

// Two saves at once on two threads (a host's autosave beside a preset save):
// each gets the value, and nothing they share is touched outside the lock
// (ThreadSanitizer runs this).
TEST(StateStress, TwoSavesAtOnceEachGetTheValue)
{
    PluginInstance plugin(GetPluginFactory());
    ASSERT_TRUE(plugin.create());
    ASSERT_EQ(plugin.setState(440.0f), kResultOk);
    std::atomic<int> wrong{0};
    auto saves = [&] {
        for (int n = 0; n < 20000; ++n) {
            float saved = 0.0f;
            wrong += plugin.getState(&saved) == kResultOk && saved == 440.0f ? 0 : 1;
        }
    };
    std::thread first(saves), second(saves);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
