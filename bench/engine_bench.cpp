// Speed of the filter against its limit: every sample of the high-pass depends
// on the one before, so the bare recurrence with fixed coefficients and its
// state in registers is the fastest this filter can run on one core. Beside it:
// the engine settled and gliding, the whole process call of the built module
// through its function table (and of the CLAP and LV2 modules), the parts of the process call's fixed cost one
// by one, and JUCE's first-order filter. Each benchmark reports ns per sample;
// a summary of the ratios, all from this one run, follows.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vst3/abi/processor.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "host/clap_host.h"
#ifdef QV_AU_BUNDLE
#include "host/au_host.h"
#endif
#ifdef QV_LV2_BUNDLE
#include "host/lv2_host.h"
#endif
#include "host/module_loader.h"
#include "host/parameter_changes.h"
#include "vst3/parameter_info.h"
#include "host/plugin_instance.h"
#include "host/process_block.h"
#include "dsp/float_env.h"
#include "shared/sync_lock.h"
#include "tests/support/test_support.h"
#if QV_BENCH_JUCE
#include "bench/juce_filter.h"
#endif

namespace {

constexpr float sampleRate = 48000.0f;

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
    for (int32_t i = 0; i < count; ++i)
        output[i] = qv_lp1_recur(input[i], fwd, fb, inv, lp, hs);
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

// What the host sends the process call with each block.
enum class Changes {
    none,        // no parameter changes at all
    noQueue,     // a changes object with no queue
    sameValue,   // one queue, one point at offset 0, the same value every block
    farEachBlock // one queue, one point at offset 0, a far new cutoff every block
};

// The host's floating-point control register, with the bits the process call
// sets around every block, or without: a host that already runs with them set
// spares the call both writes.
FloatControl hostFloatControlWith(bool bitsSet)
{
    const FloatControl saved = readFloatControl();
    writeFloatControl(bitsSet ? saved | floatBlockModeBits : saved & ~floatBlockModeBits);
    return saved;
}

// process() through the component's function table, the block set up once as
// a host does.
void processBench(benchmark::State& state, Changes sent, bool hostFlushesToZero = false)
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
    ParamQueue* queue = sent == Changes::sameValue || sent == Changes::farEachBlock
                            ? &changes.add(cutoffParameter.id, {{0, farNormalized[0]}})
                            : nullptr;
    MonoBlock blockData(input.data(), output.data(), block, sent == Changes::none ? nullptr : changes.changes());
    IAudioProcessor* processor = plugin.processor();
    const FloatControl hostControl = hostFloatControlWith(hostFlushesToZero);
    int which = 0;
    for (auto _ : state) {
        if (sent == Changes::farEachBlock) {
            which ^= 1;
            queue->points[0].second = farNormalized[which];
        }
        processor->lpVtbl->process(processor, &blockData.data);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    writeFloatControl(hostControl);
    reportPerSample(state, block);
}

void BM_process_settled(benchmark::State& state) { processBench(state, Changes::none); }
void BM_process_param_change(benchmark::State& state) { processBench(state, Changes::farEachBlock); }

// The same call of the other formats, through their built modules: CLAP's
// process() with value events, LV2's run() with its control port. Both run
// the engine and the hand-off the VST 3 call runs, and should cost no more.
void clapBench(benchmark::State& state, bool change)
{
    const auto block = static_cast<uint32_t>(state.range(0));
    static ClapModule clap;
    if (clap.factory() == nullptr && !clap.load(QV_CLAP_FILE)) {
        state.SkipWithError(clap.error().c_str());
        return;
    }
    ClapInstance plugin(clap);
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
    ClapEventList events(change ? std::vector<ClapChange>{{0, cutoffParameter.id, farNormalized[0]}}
                                : std::vector<ClapChange>{});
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
    reportPerSample(state, static_cast<int32_t>(block));
}

void BM_clap_process_settled(benchmark::State& state) { clapBench(state, false); }
void BM_clap_process_param_change(benchmark::State& state) { clapBench(state, true); }

#ifdef QV_LV2_BUNDLE
void lv2Bench(benchmark::State& state, bool change)
{
    const auto block = static_cast<uint32_t>(state.range(0));
    static Lv2Module lv2;
    if (lv2.descriptor() == nullptr && !lv2.load(QV_LV2_BUNDLE)) {
        state.SkipWithError(lv2.error().c_str());
        return;
    }
    Lv2Instance plugin(lv2);
    if (!plugin.start(sampleRate)) {
        state.SkipWithError("plug-in not instantiated");
        return;
    }
    const std::vector<float> input = noise(block);
    std::vector<float> output(input.size());
    const float targets[2] = {farCutoff(0), farCutoff(1)};
    int which = 0;
    for (auto _ : state) {
        plugin.run(input.data(), output.data(), block, targets[change ? which ^= 1 : 0]);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, static_cast<int32_t>(block));
}

void BM_lv2_run_settled(benchmark::State& state) { lv2Bench(state, false); }
void BM_lv2_run_param_change(benchmark::State& state) { lv2Bench(state, true); }
#endif

#ifdef QV_AU_BUNDLE
// The Audio Unit's Render through its Linux stand-in: the input pulled from
// the host's callback, which lends its samples; a SetParameter before each
// block where the cutoff changes, as an automating host sends it.
void auBench(benchmark::State& state, bool change)
{
    const auto block = static_cast<uint32_t>(state.range(0));
    static AuModule au;
    if (au.factory() == nullptr && !au.load(QV_AU_BUNDLE)) {
        state.SkipWithError(au.error().c_str());
        return;
    }
    AuInstance plugin(au);
    const std::vector<float> input = noise(block);
    const AURenderCallbackStruct pull = {
        [](void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t, AudioBufferList* data) {
            data->mBuffers[0].mData = refCon; // the host's samples, lent
            return noErr;
        },
        const_cast<float*>(input.data())};
    if (!plugin.open() || !plugin.start(sampleRate, 4096) ||
        plugin.set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, pull) != noErr) {
        state.SkipWithError("unit not initialized");
        return;
    }
    std::vector<float> output(input.size());
    // The host's own records, made once, as a host keeps them from render to render.
    AudioTimeStamp stamp{};
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioBufferList list{1, {{1, block * 4, output.data()}}};
    const float targets[2] = {farCutoff(0), farCutoff(1)};
    int which = 0;
    for (auto _ : state) {
        if (change)
            plugin.setParameter(cutoffParameter.id, targets[which ^= 1]);
        AudioUnitRenderActionFlags flags = 0;
        plugin.render(&flags, &stamp, 0, block, &list);
        stamp.mSampleTime += block;
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, static_cast<int32_t>(block));
}

void BM_au_render_settled(benchmark::State& state) { auBench(state, false); }
void BM_au_render_param_change(benchmark::State& state) { auBench(state, true); }
#endif

// The process call's fixed cost, part by part. Through the module: the host
// already flushing to zero (no control-register writes), a changes object
// without queues (the scan alone), the same value again in every block (scan,
// edge points and mapping, with nothing to glide).
void BM_part_process_host_ftz(benchmark::State& state) { processBench(state, Changes::none, true); }
void BM_part_process_no_queue(benchmark::State& state) { processBench(state, Changes::noQueue); }
void BM_part_process_same_value(benchmark::State& state) { processBench(state, Changes::sameValue); }

// Parts that the module cannot leave out, each put around the reference
// recurrence as the call puts it around the engine: what the part adds to a
// block of the bare filter.
template <class Before, class After>
void aroundReference(benchmark::State& state, Before before, After after)
{
    const auto block = static_cast<int32_t>(state.range(0));
    const std::vector<float> input = noise(size_t(block));
    std::vector<float> output(input.size());
    Engine engine = settledEngine(1000.0f);
    for (auto _ : state) {
        const auto kept = before();
        referenceKernel(engine.design, engine.history, input.data(), output.data(), block);
        after(kept);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}

// The state lock's four exchanges: try and release at both edges of the block.
void BM_part_lock(benchmark::State& state)
{
    std::atomic<uint8_t> lock{0};
    const auto edge = [&lock] {
        const bool held = syncTryLock(lock);
        benchmark::DoNotOptimize(held);
        if (held)
            syncUnlock(lock);
    };
    aroundReference(state, [&edge] { edge(); return 0; }, [&edge](int) { edge(); });
}

// The block's floating-point mode set at entry and given back at exit, as the
// call does it: for a host running without it (as this one does), a read and
// a write at each end.
void BM_part_float_mode(benchmark::State& state)
{
    aroundReference(state, enterFloatBlockMode, leaveFloatBlockMode);
}

// The mapping of one point: normalized to plain (the platform's exp), constrained.
void BM_part_mapping(benchmark::State& state)
{
    const ParamDescriptor& entry = parameterInData[0];
    double normalized = farNormalized[0];
    for (auto _ : state) {
        benchmark::DoNotOptimize(normalized);
        double plain = paramConstrainPlain(entry, paramNormalizedToPlain(entry, normalized));
        benchmark::DoNotOptimize(plain);
    }
    reportPerSample(state, 1); // per point
}

#if QV_BENCH_JUCE
// JUCE's glide time is a ramp length. A JUCE plug-in would smooth this
// parameter over about 5 ms; the 0.1 s ramp smooths on every sample of every
// block, as the engine glides.
constexpr double juceRampSeconds = 0.1;
constexpr double jucePluginRampSeconds = 0.005;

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

// Smoothed over rampSeconds: toward a new far cutoff every block (gliding), or
// always toward the same one (settled: the smoothing has nothing left to do).
void juceSmoothed(benchmark::State& state, double rampSeconds, bool gliding)
{
    const auto block = static_cast<int32_t>(state.range(0));
    const std::vector<float> input = noise(size_t(block));
    std::vector<float> output(input.size());
    JuceHighpass filter(sampleRate, 1000.0f, rampSeconds);
    const float targets[2] = {farCutoff(0), farCutoff(1)};
    int which = 0;
    for (auto _ : state) {
        if (gliding)
            which ^= 1;
        filter.processSmoothed(targets[which], input.data(), output.data(), block);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, block);
}

void BM_juce_smoothed(benchmark::State& state) { juceSmoothed(state, juceRampSeconds, true); }
void BM_juce_5ms_settled(benchmark::State& state) { juceSmoothed(state, jucePluginRampSeconds, false); }
void BM_juce_5ms_smoothed(benchmark::State& state) { juceSmoothed(state, jucePluginRampSeconds, true); }
#endif

#define QV_BLOCKS Arg(32)->Arg(512)->Arg(4096)
BENCHMARK(BM_reference)->QV_BLOCKS;
BENCHMARK(BM_engine_settled)->QV_BLOCKS;
BENCHMARK(BM_engine_gliding)->QV_BLOCKS;
BENCHMARK(BM_process_settled)->QV_BLOCKS;
BENCHMARK(BM_process_param_change)->QV_BLOCKS;
BENCHMARK(BM_clap_process_settled)->QV_BLOCKS;
BENCHMARK(BM_clap_process_param_change)->QV_BLOCKS;
#ifdef QV_LV2_BUNDLE
BENCHMARK(BM_lv2_run_settled)->QV_BLOCKS;
BENCHMARK(BM_lv2_run_param_change)->QV_BLOCKS;
#endif
#ifdef QV_AU_BUNDLE
BENCHMARK(BM_au_render_settled)->QV_BLOCKS;
BENCHMARK(BM_au_render_param_change)->QV_BLOCKS;
#endif
BENCHMARK(BM_part_process_host_ftz)->QV_BLOCKS;
BENCHMARK(BM_part_process_no_queue)->QV_BLOCKS;
BENCHMARK(BM_part_process_same_value)->QV_BLOCKS;
BENCHMARK(BM_part_lock)->QV_BLOCKS;
BENCHMARK(BM_part_float_mode)->QV_BLOCKS;
BENCHMARK(BM_part_mapping);
#if QV_BENCH_JUCE
BENCHMARK(BM_juce_settled)->QV_BLOCKS;
BENCHMARK(BM_juce_smoothed)->QV_BLOCKS;
BENCHMARK(BM_juce_5ms_settled)->QV_BLOCKS;
BENCHMARK(BM_juce_5ms_smoothed)->QV_BLOCKS;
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

double nsPerSample(const SummaryReporter& reporter, const std::string& name)
{
    const auto found = reporter.nsPerSample.find(name);
    return found == reporter.nsPerSample.end() ? -1.0 : found->second;
}

// a / b of ns per sample; a goal of atLeast reads "b is that many times faster".
void printRatio(const SummaryReporter& reporter, const std::string& a, const std::string& b, Goal goal = Goal::none,
                double target = 0.0)
{
    const double x = nsPerSample(reporter, a);
    const double y = nsPerSample(reporter, b);
    if (x < 0.0 || y < 0.0)
        return;
    const double ratio = x / y;
    std::printf("  %-30s / %-26s %8.3f / %8.3f ns = %6.3f", a.c_str(), b.c_str(), x, y, ratio);
    if (goal == Goal::atMost)
        std::printf("   target <= %.2f: %s", target, ratio <= target ? "met" : "MISSED");
    else if (goal == Goal::atLeast)
        std::printf("   target >= %.2f: %s", target, ratio >= target ? "met" : "MISSED");
    std::printf("\n");
}

// What a adds to b, in ns per block of the given length.
void printAdded(const SummaryReporter& reporter, const char* what, const std::string& a, const std::string& b,
                int block)
{
    const double x = nsPerSample(reporter, a);
    const double y = nsPerSample(reporter, b);
    if (x < 0.0 || y < 0.0)
        return;
    std::printf("  %-44s %8.1f ns per block\n", what, (x - y) * block);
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
    for (const char* length : {"32", "512", "4096"}) {
        const std::string block = std::string("/") + length;
        const int n = std::atoi(length);
        const auto goal = [n](double at32, double at512) {
            return n == 32 ? at32 : n == 512 ? at512 : 0.0;
        };
        const auto printGoal = [&](const std::string& a, const std::string& b, double target) {
            printRatio(reporter, a + block, b + block, target > 0.0 ? Goal::atMost : Goal::none, target);
        };
        std::printf("%d-sample blocks\n", n);
        printGoal("BM_engine_settled", "BM_reference", 0.0);
        printGoal("BM_engine_gliding", "BM_reference", goal(1.3, 1.1));
        printGoal("BM_process_settled", "BM_reference", goal(1.08, 0.0));
        printGoal("BM_process_param_change", "BM_reference", goal(1.4, 1.15));
        printGoal("BM_process_param_change", "BM_engine_gliding", 0.0);
        for (const char* other : {"BM_clap_process", "BM_lv2_run", "BM_au_render"}) {
            printGoal(std::string(other) + "_settled", "BM_process_settled", 1.05);
            printGoal(std::string(other) + "_param_change", "BM_process_param_change", 1.05);
        }
        printRatio(reporter, "BM_juce_settled" + block, "BM_engine_settled" + block, Goal::atLeast, 1.0);
        printRatio(reporter, "BM_juce_5ms_settled" + block, "BM_engine_settled" + block, Goal::atLeast, 1.0);
        printRatio(reporter, "BM_juce_5ms_smoothed" + block, "BM_engine_gliding" + block, Goal::atLeast, 1.0);
        printRatio(reporter, "BM_juce_smoothed" + block, "BM_engine_gliding" + block);
        if (n != 32)
            continue; // at longer blocks the noise exceeds these parts
        std::printf(" the process call's fixed cost, part by part\n");
        const struct {
            const char* what;
            const char* measured;
            const char* without;
        } parts[] = {
            {"whole call, settled, over the reference", "BM_process_settled", "BM_reference"},
            {"engine call, settled, over the reference", "BM_engine_settled", "BM_reference"},
            {"control-register writes (host without FTZ)", "BM_process_settled", "BM_part_process_host_ftz"},
            {"control register, read once at each end", "BM_part_float_mode", "BM_reference"},
            {"the lock's four exchanges", "BM_part_lock", "BM_reference"},
            {"scan of a changes object without queues", "BM_part_process_no_queue", "BM_process_settled"},
            {"one queue, the same point again", "BM_part_process_same_value", "BM_process_settled"},
            {"a far new point: the glide it starts", "BM_process_param_change", "BM_part_process_same_value"},
        };
        for (const auto& part : parts)
            printAdded(reporter, part.what, part.measured + block, part.without + block, n);
    }
    const double mapping = nsPerSample(reporter, "BM_part_mapping");
    if (mapping >= 0.0)
        std::printf("  %-44s %8.1f ns\n", "mapping of one point (exp, constrain)", mapping);
    benchmark::Shutdown();
    return 0;
}
