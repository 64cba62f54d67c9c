// Speed of the filter against its limit: every sample of the high-pass depends
// on the one before, so the bare recurrence with fixed coefficients and its
// state in registers is the fastest this filter can run on one core. Beside it:
// the engine settled and gliding, the whole process call of the built module
// through its function table, and JUCE's first-order filter. Each benchmark
// reports ns per sample; a summary of the ratios, all from this one run,
// follows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "abi/processor.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "module_loader.h"
#include "parameter_changes.h"
#include "parameter_info.h"
#include "plugin_instance.h"
#include "process_block.h"
#if QV_BENCH_JUCE
#include "juce_filter.h"
#endif

namespace {

constexpr float sampleRate = 48000.0f;

std::vector<float> noise(size_t count)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> out(count);
    for (float& x : out)
        x = sample(random);
    return out;
}

Engine settledEngine(float cutoff)
{
    Engine engine;
    engineInit(engine);
    engineSetParameter(engine, 0, cutoff);
    engineSetSampleRate(engine, sampleRate);
    engineReset(engine);
    return engine;
}

void reportPerSample(benchmark::State& state, int32_t block)
{
    state.counters["block"] = static_cast<double>(block);
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(block),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// The bare recurrence, in the engine's operation order, with fixed coefficients.
__attribute__((noinline)) void referenceKernel(const qv_lp1_design& design, qv_lp1_history& history,
                                               const float* input, float* output, int32_t count)
{
    const float fwd = design.fwd_gain;
    const float fb = design.fb_gain;
    const float inv = design.inv_cutoff;
    float lp = history.lp_prev;
    float hs = history.hp_scaled_prev;
    for (int32_t i = 0; i < count; ++i) {
        const float x = input[i];
        const float v = (x - lp) * fwd - hs * fb;
        lp = x - inv * v;
        hs = v;
        output[i] = x - lp;
    }
    history.lp_prev = lp;
    history.hp_scaled_prev = hs;
}

void BM_reference(benchmark::State& state)
{
    const auto block = static_cast<int32_t>(state.range(0));
    const std::vector<float> input = noise(size_t(block));
    std::vector<float> output(input.size());
    Engine engine = settledEngine(1000.0f);
    for (auto _ : state) {
        referenceKernel(engine.design, engine.history, input.data(), output.data(), block);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}

void BM_engine_settled(benchmark::State& state)
{
    const auto block = static_cast<int32_t>(state.range(0));
    const std::vector<float> input = noise(size_t(block));
    std::vector<float> output(input.size());
    Engine engine = settledEngine(1000.0f);
    for (auto _ : state) {
        engineProcess(engine, input.data(), output.data(), block);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}

// Two far cutoffs, as the process call receives them: normalized values
// mapped and constrained. A new one every block keeps the glides moving.
const double farNormalized[2] = {paramPlainToNormalized(parameterInData[0], 15000.0),
                                 paramPlainToNormalized(parameterInData[0], 40.0)};

float farCutoff(int which)
{
    const ParamDescriptor& entry = parameterInData[0];
    return static_cast<float>(paramConstrainPlain(entry, paramNormalizedToPlain(entry, farNormalized[which])));
}

void BM_engine_gliding(benchmark::State& state)
{
    const auto block = static_cast<int32_t>(state.range(0));
    const std::vector<float> input = noise(size_t(block));
    std::vector<float> output(input.size());
    Engine engine = settledEngine(1000.0f);
    const float targets[2] = {farCutoff(0), farCutoff(1)};
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        engineSetParameter(engine, 0, targets[which]);
        engineProcess(engine, input.data(), output.data(), block);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}

// The built module, loaded once for every process benchmark.
LoadedModule& module()
{
    static LoadedModule loaded;
    if (!loaded.loaded() && !loaded.load(QV_MODULE_FILE))
        std::fprintf(stderr, "engine_bench: %s\n", loaded.error().c_str());
    return loaded;
}

// process() through the component's function table, the block set up once as a
// host does; with changes, a new far cutoff at offset 0 of every block.
void processBench(benchmark::State& state, bool changeEveryBlock)
{
    const auto block = static_cast<int32_t>(state.range(0));
    if (!module().loaded()) {
        state.SkipWithError("module not loaded");
        return;
    }
    PluginInstance plugin(module().factory());
    if (!plugin.create() || !plugin.activate(sampleRate, 4096)) {
        state.SkipWithError("plug-in not activated");
        return;
    }
    const std::vector<float> input = noise(size_t(block));
    std::vector<float> output(input.size());
    ParameterChanges changes;
    ParamQueue& queue = changes.add(cutoffParamId, {{0, farNormalized[0]}});
    MonoBlock blockData(input.data(), output.data(), block, changeEveryBlock ? changes.changes() : nullptr);
    IAudioProcessor* processor = plugin.processor();
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        queue.points[0].second = farNormalized[which];
        processor->lpVtbl->process(processor, &blockData.data);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}

void BM_process_settled(benchmark::State& state) { processBench(state, false); }
void BM_process_param_change(benchmark::State& state) { processBench(state, true); }

#if QV_BENCH_JUCE
// JUCE's glide time is a ramp length: long enough here that it smooths on
// every sample of every block, as the engine glides.
constexpr double juceRampSeconds = 0.1;

void BM_juce_settled(benchmark::State& state)
{
    const auto block = static_cast<int32_t>(state.range(0));
    const std::vector<float> input = noise(size_t(block));
    std::vector<float> output(input.size());
    JuceHighpass filter(sampleRate, 1000.0f, juceRampSeconds);
    for (auto _ : state) {
        filter.process(input.data(), output.data(), block);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}

void BM_juce_smoothed(benchmark::State& state)
{
    const auto block = static_cast<int32_t>(state.range(0));
    const std::vector<float> input = noise(size_t(block));
    std::vector<float> output(input.size());
    JuceHighpass filter(sampleRate, 1000.0f, juceRampSeconds);
    const float targets[2] = {farCutoff(0), farCutoff(1)};
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        filter.processSmoothed(targets[which], input.data(), output.data(), block);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}
#endif

#define QV_BLOCKS Arg(32)->Arg(512)->Arg(4096)
BENCHMARK(BM_reference)->QV_BLOCKS;
BENCHMARK(BM_engine_settled)->QV_BLOCKS;
BENCHMARK(BM_engine_gliding)->QV_BLOCKS;
BENCHMARK(BM_process_settled)->QV_BLOCKS;
BENCHMARK(BM_process_param_change)->QV_BLOCKS;
#if QV_BENCH_JUCE
BENCHMARK(BM_juce_settled)->QV_BLOCKS;
BENCHMARK(BM_juce_smoothed)->QV_BLOCKS;
#endif

// Collects ns per sample of every run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerSample;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto block = run.counters.find("block");
            if (run.error_occurred || run.run_type != Run::RT_Iteration || block == run.counters.end())
                continue;
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            nsPerSample[run.benchmark_name()] = seconds * 1e9 / block->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

enum class Goal { none, atMost, atLeast };

// a / b of ns per sample; a goal of atLeast reads "b is that many times faster".
void printRatio(const SummaryReporter& reporter, const std::string& a, const std::string& b, Goal goal = Goal::none,
                double target = 0.0)
{
    const auto x = reporter.nsPerSample.find(a);
    const auto y = reporter.nsPerSample.find(b);
    if (x == reporter.nsPerSample.end() || y == reporter.nsPerSample.end())
        return;
    const double ratio = x->second / y->second;
    std::printf("  %-30s / %-26s %8.3f / %8.3f ns = %6.3f", a.c_str(), b.c_str(), x->second, y->second, ratio);
    if (goal == Goal::atMost)
        std::printf("   target <= %.2f: %s", target, ratio <= target ? "met" : "MISSED");
    else if (goal == Goal::atLeast)
        std::printf("   target >= %.2f: %s", target, ratio >= target ? "met" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios of ns per sample, all from this run:\n");
    for (const char* n : {"32", "512", "4096"}) {
        const std::string block = std::string("/") + n;
        const bool main = block == "/512";
        std::printf("%s-sample blocks\n", n);
        printRatio(reporter, "BM_engine_settled" + block, "BM_reference" + block, main ? Goal::atMost : Goal::none, 1.05);
        printRatio(reporter, "BM_engine_gliding" + block, "BM_reference" + block, main ? Goal::atMost : Goal::none, 1.5);
        printRatio(reporter, "BM_process_settled" + block, "BM_engine_settled" + block);
        const Goal processGoal = block == "/32" || main ? Goal::atMost : Goal::none;
        printRatio(reporter, "BM_process_param_change" + block, "BM_engine_gliding" + block, processGoal,
                   block == "/32" ? 1.25 : 1.03);
        printRatio(reporter, "BM_juce_settled" + block, "BM_engine_settled" + block, Goal::atLeast, 1.0);
        printRatio(reporter, "BM_juce_smoothed" + block, "BM_engine_gliding" + block, Goal::atLeast, 2.5);
    }
    benchmark::Shutdown();
    return 0;
}
