// The audio path makes no heap call and never yields: every process call of
// these cases runs between two snapshots of the calling thread's counts of
// malloc, calloc, realloc, free and sched_yield, and none of them may move.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/call_counters.h"
#include "engine/params.h"
#include "host/memory_stream.h"
#include "host/parameter_changes.h"
#include "vst3/plugin.h"
#include "host/plugin_instance.h"
#include "tests/support/test_support.h"

extern "C" IPluginFactory3* GetPluginFactory();

namespace {

constexpr int32_t blockLength = 64;
constexpr int blocks = 200;


struct Case {
    const char* name;
    bool busesActive; // false: the component writes silence
    // Control-thread work before block n (outside the counted call).
    std::function<void(PluginInstance&, Plugin&, int n)> beforeBlock;
    // The host's parameter changes for block n, or null.
    std::function<IParameterChanges*(ParameterChanges&, int n)> changes;
};

IParameterChanges* noChanges(ParameterChanges&, int) { return nullptr; }

// A fresh target at the block start and another one late in the block, so
// that the cutoff is always gliding.
IParameterChanges* glidingChanges(ParameterChanges& host, int n)
{
    ParamQueue& queue = host.queues.front();
    queue.points[0] = {0, normalizedOf(n % 2 == 0 ? 200.0 : 8000.0)};
    queue.points[1] = {blockLength - 1, normalizedOf(n % 3 == 0 ? 50.0 : 15000.0)};
    return host.changes();
}

void nothingBefore(PluginInstance&, Plugin&, int) {}

const Case cases[] = {
    {"glides under parameter changes", true, nothingBefore, glidingChanges},
    {"a state load pending at every block", true,
     [](PluginInstance& p, Plugin&, int n) { p.setState(n % 2 == 0 ? 300.0f : 3000.0f); }, glidingChanges},
    {"a state save pending at every block", true,
     [](PluginInstance& p, Plugin&, int) {
         float saved = 0;
         p.getState(&saved);
     },
     glidingChanges},
    {"the lock held by the control side", true, [](PluginInstance&, Plugin& record, int) { record.syncLock.store(1); },
     glidingChanges},
    {"silence: buses inactive at activation", false, nothingBefore, glidingChanges},
    {"no parameter changes", true, nothingBefore, noChanges},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RealtimeProcess : public ::testing::TestWithParam<Case> {};

TEST_P(RealtimeProcess, MakesNoHeapCallAndNeverYields)
{
    if (!callCounters::available())
        GTEST_SKIP() << "no call interposer on this platform";
    const Case& c = GetParam();
    PluginInstance plugin(GetPluginFactory());
    ASSERT_TRUE(plugin.create());
    if (c.busesActive) {
        ASSERT_TRUE(plugin.activate(48000));
    } else {
        ProcessSetup setup{kRealtime, kSample32, blockLength, 48000};
        ASSERT_EQ(plugin.processor()->lpVtbl->setupProcessing(plugin.processor(), &setup), kResultOk);
        ASSERT_EQ(plugin.component()->lpVtbl->setActive(plugin.component(), 1), kResultOk);
    }
    Plugin& record = *reinterpret_cast<Plugin*>(plugin.component());
    ParameterChanges host;
    host.add(cutoffId, {{0, 0.5}, {blockLength - 1, 0.5}});
    std::vector<float> in(blockLength, 0.25f);
    std::vector<float> out(blockLength);

    CallCounts during;
    for (int n = 0; n < blocks; ++n) {
        c.beforeBlock(plugin, record, n);
        IParameterChanges* changes = c.changes(host, n);
        const CallCounts before = callCounters::thisThread();
        plugin.process(in.data(), out.data(), blockLength, changes);
        const CallCounts after = callCounters::thisThread();
        const CallCounts block = after - before;
        during.mallocs += block.mallocs;
        during.callocs += block.callocs;
        during.reallocs += block.reallocs;
        during.frees += block.frees;
        during.yields += block.yields;
        record.syncLock.store(0); // released again if this case held it
    }
    EXPECT_EQ(during.mallocs, 0);
    EXPECT_EQ(during.callocs, 0);
    EXPECT_EQ(during.reallocs, 0);
    EXPECT_EQ(during.frees, 0);
    EXPECT_EQ(during.yields, 0);
    // The cases did what they claim: the filter ran, or silence was written.
    if (c.busesActive)
        EXPECT_NE(out[0], 0.0f);
    else
        EXPECT_EQ(out[0], 0.0f);
}

// The counters see what they are meant to see: the heap calls of a state
// load, and the yields of a load that waits for the lock.
TEST(RealtimeCounters, SeeHeapCallsAndYields)
{
    if (!callCounters::available())
        GTEST_SKIP() << "no call interposer on this platform";
    PluginInstance plugin(GetPluginFactory());
    ASSERT_TRUE(plugin.create());
    const CallCounts before = callCounters::thisThread();
    ASSERT_EQ(plugin.setState(440.0f), kResultOk);
    EXPECT_GT((callCounters::thisThread() - before).heapCalls(), 0);

    Plugin& record = *reinterpret_cast<Plugin*>(plugin.component());
    record.syncLock.store(1);
    std::atomic<long long> loaderYields{-1};
    std::thread loader([&] {
        plugin.setState(880.0f);
        loaderYields = callCounters::thisThread().yields;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    record.syncLock.store(0);
    loader.join();
    EXPECT_GT(loaderYields.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RealtimeProcess, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return caseNameOf(info.param.name); });

} // namespace
