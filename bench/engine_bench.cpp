// Speed of the filter against its limit: every sample of the high-pass depends
// on the one before, so the bare recurrence with fixed coefficients and its
// state in registers is the fastest this filter can run on one core. Each
// benchmark reports ns per sample; a summary of the ratios follows the run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"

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

// A new far target every block: the glides never settle.
void BM_engine_gliding(benchmark::State& state)
{
    const auto block = static_cast<int32_t>(state.range(0));
    const std::vector<float> input = noise(size_t(block));
    std::vector<float> output(input.size());
    Engine engine = settledEngine(1000.0f);
    bool high = false;
    for (auto _ : state) {
        high = !high;
        engineSetParameter(engine, 0, high ? 15000.0f : 40.0f);
        engineProcess(engine, input.data(), output.data(), block);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}

BENCHMARK(BM_reference)->Arg(512);
BENCHMARK(BM_engine_settled)->Arg(512);
BENCHMARK(BM_engine_gliding)->Arg(512);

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

void printRatio(const SummaryReporter& reporter, const char* what, const std::string& name, const std::string& base,
                double target)
{
    const auto a = reporter.nsPerSample.find(name);
    const auto b = reporter.nsPerSample.find(base);
    if (a == reporter.nsPerSample.end() || b == reporter.nsPerSample.end())
        return;
    const double ratio = a->second / b->second;
    std::printf("%-44s %7.3f ns / %7.3f ns = %6.3f x  (target <= %.2f x: %s)\n", what, a->second, b->second, ratio,
                target, ratio <= target ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios, ns per sample, this run:\n");
    printRatio(reporter, "engine settled / reference, 512", "BM_engine_settled/512", "BM_reference/512", 1.05);
    printRatio(reporter, "engine gliding / reference, 512", "BM_engine_gliding/512", "BM_reference/512", 2.5);
    benchmark::Shutdown();
    return 0;
}
