// Two threads on one component for a bounded time: an audio thread processes
// blocks with parameter changes while a control thread loads and saves state
// without pause.
//
// How the test sees what happened, without touching anything the two threads
// share outside the lock:
// - Every value has a class in its two lowest mantissa bits: loads end in 3,
//   block-start points in 1, block-end points in 2, so the engine's target
//   alone tells where it came from, and loads are numbered by their value.
// - Each block carries a point at offset 0 (value V) and one at the last
//   sample (value W). The end-edge try held the lock exactly when the engine's
//   target after the call is W: only a try holding the lock hands a point to
//   the engine. The start-edge try held it exactly when the cutoff glided
//   toward V during the block: V is chosen on the other side of the current
//   cutoff from the previous target, which the glide follows when the try found
//   the lock busy.
// - The host's getParameterCount, which processParams calls right after its
//   try and reconciliation, records the engine's target there: a try that held
//   the lock must have taken every load completed before it.
// - Both threads count their own sched_yield and heap calls (call_counters).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "call_counters.h"
#include "engine/params.h"
#include "memory_stream.h"
#include "parameter_changes.h"
#include "plugin.h"
#include "plugin_instance.h"

extern "C" IPluginFactory3* GetPluginFactory();

namespace {

using Clock = std::chrono::steady_clock;

constexpr ParamID cutoffId = 0x6a566fcd;
constexpr int32_t blockLength = 32;
constexpr auto runTime = std::chrono::milliseconds(1500);
constexpr size_t blockCapacity = 3'000'000;
constexpr size_t saveCapacity = 4'000'000;
constexpr uint32_t loadClass = 3, startClass = 1, endClass = 2;
constexpr int64_t valueCycle = 99'991;

const ParamDescriptor& cutoff = parameterInData[parameterCutoff];

uint32_t classOf(float value) { return std::bit_cast<uint32_t>(value) & 3u; }

float withClass(float value, uint32_t cls) { return std::bit_cast<float>((std::bit_cast<uint32_t>(value) & ~3u) | cls); }

// The n-th loaded value: 3000 Hz and up in steps of 0.01 Hz (many float steps).
float loadValue(int64_t n) { return withClass(3000.0f + static_cast<float>(n % valueCycle) * 0.01f, loadClass); }

// What processParams stores for a normalized point value.
float applied(double normalized)
{
    return static_cast<float>(paramConstrainPlain(cutoff, paramNormalizedToPlain(cutoff, normalized)));
}

// A normalized value near hz whose applied value has the class cls.
double pointFor(double hz, uint32_t cls)
{
    for (float plain = withClass(static_cast<float>(hz), cls);; plain = std::bit_cast<float>(std::bit_cast<uint32_t>(plain) + 1)) {
        const double normalized = paramPlainToNormalized(cutoff, plain);
        if (classOf(applied(normalized)) == cls)
            return normalized;
    }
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

tresult noQuery(void*, const TUID, void** obj)
{
    *obj = nullptr;
    return kNoInterface;
}
uint32_t noRef(void*) { return 1; }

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

constexpr IParameterChangesVtbl observedVtbl = {{noQuery, noRef, noRef}, observedCount, observedQueue, noAdd};

struct AudioReport {
    int64_t blocks = 0;
    int64_t startBusy = 0;
    int64_t endBusy = 0;
    int64_t loadsTaken = 0;
    int64_t lostLoads = 0;
    int64_t wrongClass = 0;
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

// Tracks which load the engine took last; checks a try that held the lock.
struct LoadTracker {
    int64_t taken = 0;
    // target: the engine's target right after the try; started: loads begun
    // by then; done: loads completed before the try. False: a load was lost.
    bool check(float target, int64_t started, int64_t done)
    {
        if (classOf(target) == loadClass)
            for (int64_t m = started; m > taken; --m)
                if (loadValue(m) == target) {
                    taken = m;
                    break;
                }
        return done <= taken;
    }
};

void audioThread(PluginInstance& plugin, const Clock::time_point deadline, AudioReport& report)
{
    const Plugin& record = *reinterpret_cast<const Plugin*>(plugin.component());
    ParameterChanges host;
    ParamQueue& queue = host.add(cutoffId, {{0, 0.5}, {blockLength - 1, 0.5}});
    ObservedChanges changes{&observedVtbl, &queue, &record};
    std::vector<float> in(blockLength, 0.25f);
    std::vector<float> out(blockLength);
    report.appliedValues.reserve(2 * blockCapacity);
    LoadTracker loads;
    int64_t endIndex = 0;
    const CallCounts before = callCounters::thisThread();

    for (int64_t n = 0; n < static_cast<int64_t>(blockCapacity) && Clock::now() < deadline; ++n) {
        const float now = record.engine.design.cutoff_now;
        const float target = record.engine.design.cutoff_goal;
        // V on the other side of the cutoff from the current target.
        const bool below = target > now || (target == now && n % 2 == 0);
        // Its class differs from every value processParams may hold, so it is always applied.
        const double startHz = std::clamp(now * (below ? 0.8f : 1.25f), 100.0f, 15000.0f);
        const double startPoint = pointFor(startHz, startClass);
        const float startValue = applied(startPoint);
        // W, never the current target: well below a high cutoff, well above a
        // low one, so that the next V pulls the cutoff back toward 1 kHz.
        const double endBase = now < 1000.0f ? 100.0 : 5000.0;
        double endPoint = 0;
        float endValue = target;
        while (endValue == target) {
            endPoint = pointFor(endBase + static_cast<double>(endIndex++ % 9999) * 0.01, endClass);
            endValue = applied(endPoint);
        }
        queue.points[0] = {0, startPoint};
        queue.points[1] = {blockLength - 1, endPoint};
        report.appliedValues.push_back(startValue);
        report.appliedValues.push_back(endValue);
        changes.edge = 0;
        const int64_t doneBefore = loadsDone.load();

        const auto started = Clock::now();
        plugin.process(in.data(), out.data(), blockLength, reinterpret_cast<IParameterChanges*>(&changes));
        const auto took = Clock::now() - started;
        report.longest = std::max(report.longest, took);

        const float moved = record.engine.design.cutoff_now - now;
        const bool startHeld = (moved < 0) == (startValue < now) && moved != 0;
        const bool endHeld = record.engine.design.cutoff_goal == endValue;
        report.startBusy += startHeld ? 0 : 1;
        report.endBusy += endHeld ? 0 : 1;
        if (startHeld && !loads.check(changes.targetAtTry[0], changes.startedAtTry[0], doneBefore))
            ++report.lostLoads;
        if (endHeld && !loads.check(changes.targetAtTry[1], changes.startedAtTry[1], changes.doneAtTry[0]))
            ++report.lostLoads;
        // The target only ever holds a value that was loaded or handed over as a point.
        const float after = record.engine.design.cutoff_goal;
        if (classOf(after) == 0 && after != 1000.0f)
            ++report.wrongClass;
        ++report.blocks;
    }
    report.calls = callCounters::thisThread() - before;
    report.loadsTaken = loads.taken;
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

    AudioReport audio;
    ControlReport control;
    std::atomic<bool> audioDone{false};
    const auto deadline = Clock::now() + runTime;
    std::thread controller([&] { controlThread(plugin, audioDone, control); });
    std::thread processor([&] {
        audioThread(plugin, deadline, audio);
        audioDone = true;
    });
    processor.join();
    controller.join();

    std::printf("[ stress   ] %lld process calls, %lld loads (the engine took up to load #%lld), %lld saves\n",
                static_cast<long long>(audio.blocks), static_cast<long long>(control.loads),
                static_cast<long long>(audio.loadsTaken), static_cast<long long>(control.saves));
    std::printf("[ stress   ] lock found busy by the audio thread: %lld at block starts, %lld at block ends\n",
                static_cast<long long>(audio.startBusy), static_cast<long long>(audio.endBusy));
    std::printf("[ stress   ] control-thread yields while waiting: %lld; audio-thread yields: %lld, heap calls: %lld\n",
                control.calls.yields, audio.calls.yields, audio.calls.heapCalls());
    std::printf("[ stress   ] longest process call: %.1f us\n",
                std::chrono::duration<double, std::micro>(audio.longest).count());

    EXPECT_GT(audio.blocks, 1000);
    EXPECT_GT(control.loads, 1000);
    EXPECT_EQ(control.failed, 0);
    EXPECT_EQ(audio.lostLoads, 0) << "a try that held the lock missed a completed load";
    EXPECT_EQ(audio.wrongClass, 0) << "the engine's target held a value nobody gave it";

    // Every saved value was loaded, or handed over as a point, or the default.
    std::vector<float> given = audio.appliedValues;
    std::sort(given.begin(), given.end());
    int64_t invented = 0;
    auto wasLoaded = [&](float value) {
        const auto near = static_cast<int64_t>(std::lround((value - 3000.0f) / 0.01f));
        for (int64_t n = std::max<int64_t>(near - 1, 0); n <= near + 1; ++n)
            if (loadValue(n) == value && (n == 0 ? control.loads >= valueCycle : n <= control.loads))
                return true;
        return false;
    };
    for (const float value : control.saved) {
        const bool loaded = classOf(value) == loadClass && wasLoaded(value);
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

} // namespace
