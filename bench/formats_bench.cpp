// The process call of each format side by side, through the built modules
// loaded as hosts load them: VST 3 process() with parameter queues, CLAP
// process() with value events, LV2 run() with its control port. Each settled
// (no change) and with a far new cutoff at the start of every block, at 32,
// 512 and 4096 samples. The CLAP and LV2 calls should cost no more than the
// VST 3 one: the same engine and hand-off run under all three.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/params.h"
#include "host/clap_host.h"
#include "host/lv2_host.h"
#include "host/module_loader.h"
#include "host/parameter_changes.h"
#include "host/plugin_instance.h"
#include "host/process_block.h"
#include "tests/support/test_support.h"

namespace {

constexpr double sampleRate = 48000.0;
// Two cutoffs far apart, normalized: a change between them glides the whole block.
const double farNormalized[2] = {normalizedOf(50.0), normalizedOf(15000.0)};

void reportPerSample(benchmark::State& state, int64_t block)
{
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(block),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void vst3Process(benchmark::State& state, bool change)
{
    const auto block = static_cast<int32_t>(state.range(0));
    static LoadedModule module;
    if (!module.loaded() && !module.load(QV_MODULE_FILE)) {
        state.SkipWithError(module.error().c_str());
        return;
    }
    PluginInstance plugin(module.factory());
    if (!plugin.create() || !plugin.activate(sampleRate, 4096)) {
        state.SkipWithError("plug-in not activated");
        return;
    }
    const std::vector<float> input = noise(size_t(block));
    std::vector<float> output(input.size());
    ParameterChanges changes;
    ParamQueue& queue = changes.add(cutoffId, {{0, farNormalized[0]}});
    MonoBlock data(input.data(), output.data(), block, change ? changes.changes() : nullptr);
    IAudioProcessor* processor = plugin.processor();
    int which = 0;
    for (auto _ : state) {
        queue.points[0].second = farNormalized[which ^= 1];
        processor->lpVtbl->process(processor, &data.data);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}

void clapProcess(benchmark::State& state, bool change)
{
    const auto block = static_cast<uint32_t>(state.range(0));
    static ClapModule module;
    if (module.factory() == nullptr && !module.load(QV_CLAP_FILE)) {
        state.SkipWithError(module.error().c_str());
        return;
    }
    ClapInstance plugin(module);
    if (!plugin.create() || !plugin.activate(sampleRate, 4096)) {
        state.SkipWithError("plug-in not activated");
        return;
    }
    const std::vector<float> input = noise(block);
    std::vector<float> output(input.size());
    float* inChannels[1] = {const_cast<float*>(input.data())};
    float* outChannels[1] = {output.data()};
    const clap_audio_buffer_t in = {inChannels, nullptr, 1, 0, 0};
    clap_audio_buffer_t out = {outChannels, nullptr, 1, 0, 0};
    ClapEventList events(change ? std::vector<ClapChange>{{0, cutoffId, farNormalized[0]}} : std::vector<ClapChange>{});
    // The list's one event, changed in place between blocks as a host refills its list.
    auto* event = change ? const_cast<clap_event_param_value_t*>(reinterpret_cast<const clap_event_param_value_t*>(
                               events.list()->get(events.list(), 0)))
                         : nullptr;
    const clap_process_t data = {-1, block, nullptr, &in, &out, 1, 1, events.list(), nullptr};
    const clap_plugin_t* p = plugin.plugin();
    int which = 0;
    for (auto _ : state) {
        if (event != nullptr)
            event->value = farNormalized[which ^= 1];
        p->process(p, &data);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}

void lv2Run(benchmark::State& state, bool change)
{
    const auto block = static_cast<uint32_t>(state.range(0));
    static Lv2Module module;
    if (module.descriptor() == nullptr && !module.load(QV_LV2_BUNDLE)) {
        state.SkipWithError(module.error().c_str());
        return;
    }
    Lv2Instance plugin(module);
    if (!plugin.start(sampleRate)) {
        state.SkipWithError("plug-in not instantiated");
        return;
    }
    const std::vector<float> input = noise(block);
    std::vector<float> output(input.size());
    const float far[2] = {cutoffOf(farNormalized[0]), cutoffOf(farNormalized[1])};
    int which = 0;
    for (auto _ : state) {
        plugin.run(input.data(), output.data(), block, far[change ? which ^= 1 : 0]);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}

void BM_vst3_process_settled(benchmark::State& state) { vst3Process(state, false); }
void BM_clap_process_settled(benchmark::State& state) { clapProcess(state, false); }
void BM_lv2_run_settled(benchmark::State& state) { lv2Run(state, false); }
void BM_vst3_process_param_change(benchmark::State& state) { vst3Process(state, true); }
void BM_clap_process_param_change(benchmark::State& state) { clapProcess(state, true); }
void BM_lv2_run_param_change(benchmark::State& state) { lv2Run(state, true); }

} // namespace

#define QV_BLOCKS Arg(32)->Arg(512)->Arg(4096)
BENCHMARK(BM_vst3_process_settled)->QV_BLOCKS;
BENCHMARK(BM_clap_process_settled)->QV_BLOCKS;
BENCHMARK(BM_lv2_run_settled)->QV_BLOCKS;
BENCHMARK(BM_vst3_process_param_change)->QV_BLOCKS;
BENCHMARK(BM_clap_process_param_change)->QV_BLOCKS;
BENCHMARK(BM_lv2_run_param_change)->QV_BLOCKS;

BENCHMARK_MAIN();
