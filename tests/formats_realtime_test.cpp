// The CLAP and LV2 audio paths make no heap call and never yield, as the
// VST 3 one (realtime_test.cpp): every process (CLAP) or run (LV2) call of
// these cases runs between two snapshots of the calling thread's counts of
// malloc, calloc, realloc, free and sched_yield, and none may move. And a
// CLAP state loaded and saved on another thread beside process reaches the
// audio thread, which never waits for it (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <lv2/core/lv2.h>
#include <string>
#include <thread>
#include <vector>

#include "clap/clap_plugin.h"
#include "host/clap_host.h"
#include "lv2/lv2_ports.h"
#include "tests/call_counters.h"
#include "tests/support/test_support.h"

extern "C" const clap_plugin_entry_t clap_entry;
extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

constexpr uint32_t blockLength = 64;
constexpr int blocks = 200;

CallCounts counted(const std::function<void()>& call)
{
    const CallCounts before = callCounters::thisThread();
    call();
    return callCounters::thisThread() - before;
}

void expectNoHeapCallOrYield(const CallCounts& during)
{
    EXPECT_EQ(during.heapCalls(), 0);
    EXPECT_EQ(during.yields, 0);
}

// A CLAP instance straight from the linked entry, with one block's records
// made up front, so that only the plug-in's own calls are counted.
struct ClapBlock {
    const clap_plugin_t* plugin = nullptr;
    std::vector<float> in = std::vector<float>(blockLength, 0.25f);
    std::vector<float> out = std::vector<float>(blockLength);
    float* inChannels[1] = {in.data()};
    float* outChannels[1] = {out.data()};
    clap_audio_buffer_t input = {inChannels, nullptr, 1, 0, 0};
    clap_audio_buffer_t output = {outChannels, nullptr, 1, 0, 0};
    ClapEventList events;
    clap_process_t data = {-1, blockLength, nullptr, &input, &output, 1, 1, events.list(), nullptr};

    explicit ClapBlock(const std::vector<ClapChange>& changes = {{0, cutoffId, 0.5}, {blockLength - 1, cutoffId, 0.5}})
        : events(changes)
    {
        const auto* factory = static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin(factory, clapTestHost(), "com.velmoran.qvfx-hipass");
        EXPECT_TRUE(plugin != nullptr && plugin->init(plugin) && plugin->activate(plugin, 48000.0, 1, blockLength) &&
                    plugin->start_processing(plugin));
    }
    ~ClapBlock()
    {
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        plugin->destroy(plugin);
    }
    ClapPlugin& record() const { return *static_cast<ClapPlugin*>(plugin->plugin_data); }
    // A fresh target at the block start and another late in it: always gliding.
    void glide(int n)
    {
        auto* first = const_cast<clap_event_param_value_t*>(
            reinterpret_cast<const clap_event_param_value_t*>(events.list()->get(events.list(), 0)));
        auto* last = const_cast<clap_event_param_value_t*>(
            reinterpret_cast<const clap_event_param_value_t*>(events.list()->get(events.list(), 1)));
        first->value = normalizedOf(n % 2 == 0 ? 200.0 : 8000.0);
        last->value = normalizedOf(n % 3 == 0 ? 50.0 : 15000.0);
    }
    bool load(float hz) const { return clapLoadState(plugin, hz); }
    float saved() const
    {
        double value = 0.0;
        const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        params->get_value(plugin, cutoffId, &value);
        return cutoffOf(value);
    }
};

struct ClapCase {
    const char* name;
    std::function<void(ClapBlock&, int n)> beforeBlock; // control-thread work, not counted
};

const ClapCase clapCases[] = {
    {"glides under value events", [](ClapBlock& b, int n) { b.glide(n); }},
    {"a state load pending at every block",
     [](ClapBlock& b, int n) {
         b.glide(n);
         b.load(n % 2 == 0 ? 300.0f : 3000.0f);
     }},
    {"a value read at every block",
     [](ClapBlock& b, int n) {
         b.glide(n);
         b.saved();
     }},
    {"the lock held by the control side",
     [](ClapBlock& b, int n) {
         b.glide(n);
         b.record().filter.syncLock.store(1);
     }},
};

void PrintTo(const ClapCase& c, std::ostream* out) { *out << c.name; }

class ClapRealtime : public ::testing::TestWithParam<ClapCase> {};

TEST_P(ClapRealtime, ProcessAndFlushMakeNoHeapCallAndNeverYield)
{
    if (!callCounters::available())
        GTEST_SKIP() << "no call interposer on this platform";
    ClapBlock block;
    const auto* params =
        static_cast<const clap_plugin_params_t*>(block.plugin->get_extension(block.plugin, CLAP_EXT_PARAMS));
    CallCounts during;
    for (int n = 0; n < blocks; ++n) {
        GetParam().beforeBlock(block, n);
        const CallCounts one = counted([&] {
            block.plugin->process(block.plugin, &block.data);
            params->flush(block.plugin, block.events.list(), nullptr);
        });
        during = {during.mallocs + one.mallocs, during.callocs + one.callocs, during.reallocs + one.reallocs,
                  during.frees + one.frees, during.yields + one.yields};
        block.record().filter.syncLock.store(0); // released again if this case held it
    }
    expectNoHeapCallOrYield(during);
    EXPECT_NE(block.out[0], 0.0f); // the filter ran
}

INSTANTIATE_TEST_SUITE_P(Cases, ClapRealtime, ::testing::ValuesIn(clapCases),
                         [](const ::testing::TestParamInfo<ClapCase>& info) { return caseNameOf(info.param.name); });

TEST(Lv2Realtime, RunMakesNoHeapCallAndNeverYieldsWithOrWithoutItsPorts)
{
    if (!callCounters::available())
        GTEST_SKIP() << "no call interposer on this platform";
    const LV2_Descriptor* d = lv2_descriptor(0);
    static const LV2_Feature* const noFeatures[] = {nullptr};
    LV2_Handle plugin = d->instantiate(d, 48000.0, "/nowhere/", noFeatures);
    ASSERT_NE(plugin, nullptr);
    std::vector<float> in(blockLength, 0.25f), out(blockLength);
    float cutoff = 1000.0f;
    d->connect_port(plugin, lv2PortInput, in.data());
    d->connect_port(plugin, lv2PortOutput, out.data());
    d->connect_port(plugin, lv2PortCutoff, &cutoff);
    d->activate(plugin);
    CallCounts during;
    for (int n = 0; n < blocks; ++n) {
        cutoff = n % 2 == 0 ? 200.0f : 8000.0f;
        if (n == blocks - 10)
            d->connect_port(plugin, lv2PortInput, nullptr); // silence from here on
        const CallCounts one = counted([&] { d->run(plugin, blockLength); });
        during = {during.mallocs + one.mallocs, during.callocs + one.callocs, during.reallocs + one.reallocs,
                  during.frees + one.frees, during.yields + one.yields};
    }
    expectNoHeapCallOrYield(during);
    EXPECT_EQ(out[0], 0.0f);
    d->deactivate(plugin);
    d->cleanup(plugin);
}

// Loads on a control thread beside process: the audio thread never waits,
// every block stays finite, and once the loads stop the next block's edge
// takes the last one, which a save then reports.
TEST(ClapStateStress, LoadsBesideProcessReachTheAudioThreadWithoutWaiting)
{
    ClapBlock block(std::vector<ClapChange>{});
    std::atomic<bool> loading{true};
    std::thread control([&] {
        for (int i = 0; i < 2000; ++i) {
            block.load(i % 2 == 0 ? 300.0f : 3000.0f);
            block.saved();
        }
        block.load(440.0f);
        loading = false;
    });
    int processed = 0;
    while (loading || processed < 10) {
        block.plugin->process(block.plugin, &block.data);
        for (float s : block.out)
            ASSERT_TRUE(std::isfinite(s));
        ++processed;
    }
    control.join();
    block.plugin->process(block.plugin, &block.data);
    EXPECT_EQ(block.record().filter.processorValues[0], 440.0f);
    EXPECT_EQ(block.saved(), 440.0f);
}

} // namespace
