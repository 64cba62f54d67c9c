// The built module as careless or hostile hosts meet it, loaded from its
// bundle: calls before initialize, the project-open order, 64-bit blocks and
// impossible sample rates, non-finite input, several points at one offset,
// stray text, null pointers, streams that fail yet report full counts, and
// more output channels than the one mono channel. Where the answer is audio,
// the module is compared with itself driven the ordinary way, to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/processor.h"
#include "engine/params.h"
#include "host/memory_stream.h"
#include "host/module_loader.h"
#include "host/parameter_changes.h"
#include "vst3/plugin.h"
#include "host/plugin_instance.h"
#include "host/process_block.h"
#include "host/static_unknown.h"
#include "tests/support/test_support.h"

namespace {

constexpr int32_t blockLength = 256;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();


class HostileHost : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        module = new LoadedModule;
        ASSERT_TRUE(module->load(QV_MODULE_FILE)) << module->error();
    }
    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }
    static IPluginFactory3* factory() { return module->factory(); }
    static const IPluginFactoryVtbl& base() { return factory()->lpVtbl->factory2.factory; }

    // A new component through the factory, one reference, not initialized.
    static IComponent* createUninitialized()
    {
        PClassInfo info{};
        void* obj = nullptr;
        if (base().getClassInfo(factory(), 0, &info) != kResultOk ||
            base().createInstance(factory(), info.cid, Steinberg_Vst_IComponent_iid.data(), &obj) != kResultOk)
            return nullptr;
        return static_cast<IComponent*>(obj);
    }

    // Blocks of `input` through an active instance; changes[b] goes with block b.
    static std::vector<float> render(PluginInstance& plugin, const std::vector<float>& input,
                                     const std::vector<std::vector<std::pair<int32_t, ParamValue>>>& changes = {})
    {
        std::vector<float> output(input.size());
        for (size_t at = 0, b = 0; at < input.size(); at += blockLength, ++b) {
            ParameterChanges queues;
            if (b < changes.size() && !changes[b].empty())
                queues.add(cutoffId, changes[b]);
            const auto count = static_cast<int32_t>(std::min<size_t>(blockLength, input.size() - at));
            EXPECT_EQ(plugin.process(&input[at], &output[at], count, queues.changes()), kResultOk);
        }
        return output;
    }

    // Created, initialized and active at 48 kHz.
    static bool started(PluginInstance& plugin) { return plugin.create() && plugin.activate(48000.0); }

    // An instance started on `hz` as a careful host would have to do it before:
    // load while active, one empty block takes the load, the next activation settles on it.
    static void startSettledOn(PluginInstance& plugin, float hz)
    {
        ASSERT_TRUE(plugin.activate(48000.0));
        ASSERT_EQ(plugin.setState(hz), kResultOk);
        ASSERT_EQ(plugin.process(nullptr, nullptr, 0), kResultOk);
        ASSERT_EQ(plugin.deactivate(), kResultOk);
        ASSERT_TRUE(plugin.activate(48000.0));
    }

    static inline LoadedModule* module = nullptr;
    const std::vector<float> input = noise(4 * blockLength, 77);
};

float savedCutoff(IComponent* component)
{
    MemoryStream stream;
    EXPECT_EQ(component->lpVtbl->getState(component, stream.stream()), kResultOk);
    return stream.bytes.size() == 4 ? floatFromBlob(stream.bytes) : -1.0f;
}

// A freed block of the record's size, filled with a pattern, is what the
// allocator most likely hands the next component: nothing of it may show.
TEST_F(HostileHost, AComponentUsedBeforeInitializeShowsNothingOfTheMemoryItReuses)
{
    struct Case {
        const char* name;
        bool terminateFirst; // a scanner's teardown: terminate without initialize
    };
    for (const Case& k : {Case{"patterned block, used", false}, Case{"patterned block, torn down at once", true}}) {
        SCOPED_TRACE(k.name);
        void* block = std::malloc(sizeof(Plugin));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xA5, sizeof(Plugin));
        std::free(block);
        IComponent* component = createUninitialized();
        ASSERT_NE(component, nullptr);
        if (static_cast<void*>(component) != block) {
            component->lpVtbl->base.unknown.release(component);
            GTEST_SKIP() << "this allocator did not hand the freed block back";
        }
        if (!k.terminateFirst) {
            EXPECT_EQ(savedCutoff(component), 1000.0f);
            EXPECT_EQ(component->lpVtbl->setActive(component, 1), kResultOk);
            void* obj = nullptr;
            ASSERT_EQ(component->lpVtbl->base.unknown.queryInterface(component, Steinberg_Vst_IAudioProcessor_iid.data(),
                                                                     &obj),
                      kResultOk);
            auto* processor = static_cast<IAudioProcessor*>(obj);
            std::vector<float> in = input, out(input.size(), 5.0f);
            MonoBlock mono(in.data(), out.data(), blockLength, nullptr);
            EXPECT_EQ(processor->lpVtbl->process(processor, &mono.data), kResultOk);
            EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + blockLength), std::vector<float>(blockLength, 0.0f))
                << "the buses were never activated: silence";
            processor->lpVtbl->unknown.release(processor);
            EXPECT_EQ(component->lpVtbl->setActive(component, 0), kResultOk);
        }
        EXPECT_EQ(component->lpVtbl->base.terminate(component), kResultOk);
        EXPECT_EQ(component->lpVtbl->base.unknown.release(component), 0u);
    }
}

TEST_F(HostileHost, AComponentBeforeInitializeSavesTheDefaultNotAnEarlierInstancesCutoff)
{
    {
        PluginInstance earlier(factory());
        ASSERT_TRUE(earlier.create());
        ASSERT_EQ(earlier.setState(440.0f), kResultOk);
    }
    IComponent* component = createUninitialized();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(savedCutoff(component), 1000.0f);
    EXPECT_EQ(component->lpVtbl->base.unknown.release(component), 0u);
}

// Create, initialize, setState, setupProcessing, setActive, process: the first
// sample is already filtered at the saved cutoff, with no sweep from 1000 Hz.
TEST_F(HostileHost, AProjectOpensOnItsSavedCutoff)
{
    for (float saved : {20.0f, 440.0f, 20000.0f}) {
        SCOPED_TRACE(saved);
        PluginInstance opened(factory()), careful(factory());
        ASSERT_TRUE(opened.create());
        ASSERT_TRUE(careful.create());
        ASSERT_EQ(opened.setState(saved), kResultOk);
        ASSERT_TRUE(opened.activate(48000.0));
        startSettledOn(careful, saved);
        EXPECT_EQ(bitsOf(render(opened, input)), bitsOf(render(careful, input)));
    }
}

TEST_F(HostileHost, SetupProcessingRefusesOtherSampleSizesAndImpossibleRatesChangingNothing)
{
    struct Case {
        const char* name;
        int32_t sampleSize;
        double rate;
        tresult expected;
    };
    const Case cases[] = {
        {"64-bit", kSample64, 48000.0, kResultFalse},
        {"unknown sample size", 7, 48000.0, kResultFalse},
        {"NaN rate", kSample32, std::nan(""), kInvalidArgument},
        {"infinite rate", kSample32, HUGE_VAL, kInvalidArgument},
        {"zero rate", kSample32, 0.0, kInvalidArgument},
        {"negative rate", kSample32, -48000.0, kInvalidArgument},
        {"beyond the float range", kSample32, 1e300, kInvalidArgument},
        {"below the float range", kSample32, 1e-300, kInvalidArgument},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PluginInstance refused(factory()), plain(factory());
        ASSERT_TRUE(refused.create());
        ASSERT_TRUE(plain.create());
        ASSERT_TRUE(refused.activate(96000.0));
        ASSERT_EQ(refused.deactivate(), kResultOk);
        ProcessSetup setup{kRealtime, k.sampleSize, 4096, k.rate};
        EXPECT_EQ(refused.processor()->lpVtbl->setupProcessing(refused.processor(), &setup), k.expected);
        // Activation without a new setup keeps the rate of the last accepted one.
        ASSERT_EQ(refused.component()->lpVtbl->setActive(refused.component(), 1), kResultOk);
        ASSERT_TRUE(plain.activate(96000.0));
        EXPECT_EQ(bitsOf(render(refused, input)), bitsOf(render(plain, input)));
    }
    PluginInstance plugin(factory());
    ASSERT_TRUE(plugin.create());
    EXPECT_EQ(plugin.processor()->lpVtbl->canProcessSampleSize(plugin.processor(), kSample64), kNotImplemented);
}

// A 64-bit block is not filtered: its outputs are zeroed at their real width,
// the call says it failed, and the filter is as if the block never came.
TEST_F(HostileHost, ABlockOf64BitSamplesIsRefusedWithZeroedOutputs)
{
    PluginInstance plugin(factory()), plain(factory());
    ASSERT_TRUE(started(plugin) && started(plain));
    std::vector<double> in(blockLength, 0.25), out(blockLength, 0.75);
    double* inChannels[1] = {in.data()};
    double* outChannels[1] = {out.data()};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 1;
    inBus.channelBuffers64 = inChannels;
    outBus.channelBuffers64 = outChannels;
    ProcessData data = hostProcessData(blockLength, &inBus, 1, &outBus, 1, nullptr);
    data.symbolicSampleSize = kSample64;
    EXPECT_EQ(plugin.processor()->lpVtbl->process(plugin.processor(), &data), kResultFalse);
    EXPECT_EQ(out, std::vector<double>(blockLength, 0.0));
    EXPECT_EQ(in, std::vector<double>(blockLength, 0.25));
    EXPECT_EQ(bitsOf(render(plugin, input)), bitsOf(render(plain, input)));
}

// One bad sample spoils the rest of its block only: the blocks after it
// sound as after a fresh activation.
TEST_F(HostileHost, ANonFiniteInputSampleSpoilsOnlyItsOwnBlock)
{
    for (float bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        PluginInstance hit(factory()), fresh(factory());
        ASSERT_TRUE(started(hit) && started(fresh));
        std::vector<float> spoiled(input.begin(), input.begin() + blockLength);
        spoiled[100] = bad;
        std::vector<float> out(blockLength);
        ASSERT_EQ(hit.process(spoiled.data(), out.data(), blockLength), kResultOk);
        EXPECT_FALSE(std::isfinite(out[blockLength - 1]));
        EXPECT_EQ(bitsOf(render(hit, input)), bitsOf(render(fresh, input)));
    }
}

// Several points at offset 0 (automation lines with equal times, or a host
// that appends): the last one is the host's final value and is applied.
TEST_F(HostileHost, TheLastOfSeveralPointsAtTheBlockStartIsApplied)
{
    using Points = std::vector<std::pair<int32_t, ParamValue>>;
    struct Case {
        const char* name;
        Points sent, meant;
    };
    const Case cases[] = {
        {"two at offset 0", {{0, normalizedOf(500)}, {0, normalizedOf(3000)}}, {{0, normalizedOf(3000)}}},
        {"three at offset 0 and one later",
         {{0, normalizedOf(500)}, {0, normalizedOf(60)}, {0, normalizedOf(3000)}, {40, normalizedOf(9000)}},
         {{0, normalizedOf(3000)}, {40, normalizedOf(9000)}}},
        {"a NaN last at offset 0 changes nothing", {{0, normalizedOf(500)}, {0, std::nan("")}}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PluginInstance sent(factory()), meant(factory());
        ASSERT_TRUE(started(sent) && started(meant));
        EXPECT_EQ(bitsOf(render(sent, input, {k.sent})), bitsOf(render(meant, input, {k.meant})));
    }
}

// Offline hosts (JUCE's hosting, and Python hosts built on it) deactivate
// and reactivate between renders and deliver the value set in between at
// offset 0 of the first block, or in a flush call before it. No sound has
// been made since the activation's reset, so the render starts on that value,
// and a second render of the same changes is the same file.
TEST_F(HostileHost, ARenderStartsOnTheCutoffItIsGivenBeforeItsFirstSample)
{
    struct Case {
        const char* name;
        bool flushFirst;   // the change comes in a block of 0 samples, before the audio
        bool loadInstead;  // a state load after activation instead of a change
    };
    const Case cases[] = {
        {"a change at offset 0 of the first block", false, false},
        {"a change in a flush call, then audio", true, false},
        {"a load after activation", false, true},
        {"a load, then a flush call", true, true},
    };
    const float hz = 440.0f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PluginInstance renderer(factory()), settled(factory());
        ASSERT_TRUE(renderer.create() && settled.create());
        startSettledOn(settled, hz);
        const std::vector<float> expected = render(settled, input);
        ASSERT_TRUE(renderer.activate(48000.0)); // the previous render ended at 1000 Hz
        for (int cycle = 0; cycle < 2; ++cycle) {
            SCOPED_TRACE(cycle == 0 ? "first render" : "the same render again");
            std::vector<std::vector<std::pair<int32_t, ParamValue>>> changes;
            if (k.loadInstead)
                ASSERT_EQ(renderer.setState(hz), kResultOk);
            else if (!k.flushFirst)
                changes.push_back({{0, normalizedOf(hz)}});
            if (k.flushFirst) {
                ParameterChanges flush;
                if (!k.loadInstead)
                    flush.add(cutoffId, {{0, normalizedOf(hz)}});
                ASSERT_EQ(renderer.process(nullptr, nullptr, 0, flush.changes()), kResultOk);
            }
            EXPECT_EQ(bitsOf(render(renderer, input, changes)), bitsOf(expected));
            ASSERT_EQ(renderer.deactivate(), kResultOk);
            ASSERT_EQ(renderer.setState(1000.0f), kResultOk); // where the next render would glide from
            ASSERT_TRUE(renderer.activate(48000.0));
        }
    }
}

// Once a sample has been filtered, changes glide again: a point at offset 0
// of the second block acts as the last point of the first block always did.
TEST_F(HostileHost, AChangeAfterTheFirstSampleStillGlides)
{
    PluginInstance atSecondStart(factory()), atFirstEnd(factory()), settled(factory());
    ASSERT_TRUE(started(atSecondStart) && started(atFirstEnd) && settled.create());
    startSettledOn(settled, 440.0f);
    const std::vector<float> output = render(atSecondStart, input, {{}, {{0, normalizedOf(440)}}});
    EXPECT_EQ(bitsOf(output), bitsOf(render(atFirstEnd, input, {{{blockLength - 1, normalizedOf(440)}}})));
    const std::vector<float> fromSettled = render(settled, input);
    EXPECT_NE(bitsOf(std::vector<float>(output.end() - blockLength, output.end())),
              bitsOf(std::vector<float>(fromSettled.end() - blockLength, fromSettled.end())))
        << "the second block started on the new cutoff";
}

// A queue that claims 2^31 - 1 points, all at offset 0, whose last point holds
// the host's final value: it is found by halving, in a bounded number of calls.
struct ClaimingQueue {
    const IParamValueQueueVtbl* lpVtbl;
    int64_t getPointCalls = 0;
};

ParamID claimingId(void*) { return cutoffId; }
int32_t claimingCount(void*) { return std::numeric_limits<int32_t>::max(); }
tresult claimingPoint(void* self, int32_t index, int32_t* offset, ParamValue* value)
{
    ++static_cast<ClaimingQueue*>(self)->getPointCalls;
    *offset = 0;
    *value = normalizedOf(index == std::numeric_limits<int32_t>::max() - 1 ? 3000 : 500);
    return kResultOk;
}
tresult claimingAdd(void*, int32_t, ParamValue, int32_t*) { return kResultFalse; }
constexpr IParamValueQueueVtbl claimingVtbl = {hostStaticUnknown, claimingId, claimingCount, claimingPoint,
                                               claimingAdd};

struct OneQueue {
    const IParameterChangesVtbl* lpVtbl;
    IParamValueQueue* queue;
};
int32_t oneQueueCount(void*) { return 1; }
IParamValueQueue* oneQueueData(void* self, int32_t index) { return index == 0 ? static_cast<OneQueue*>(self)->queue : nullptr; }
IParamValueQueue* oneQueueAdd(void*, const ParamID*, int32_t*) { return nullptr; }
constexpr IParameterChangesVtbl oneQueueVtbl = {hostStaticUnknown, oneQueueCount, oneQueueData, oneQueueAdd};

TEST_F(HostileHost, TheLastOfTwoBillionPointsAtOffsetZeroIsFoundInBoundedTime)
{
    PluginInstance claimed(factory()), meant(factory());
    ASSERT_TRUE(started(claimed) && started(meant));
    ClaimingQueue queue{&claimingVtbl};
    OneQueue changes{&oneQueueVtbl, reinterpret_cast<IParamValueQueue*>(&queue)};
    std::vector<float> out(blockLength);
    ASSERT_EQ(claimed.process(input.data(), out.data(), blockLength, reinterpret_cast<IParameterChanges*>(&changes)),
              kResultOk);
    // Point 0, one call per halving, and the block end's look at the last point.
    EXPECT_LE(queue.getPointCalls, 33);
    const std::vector<float> expected = render(meant, input, {{{0, normalizedOf(3000)}}});
    EXPECT_EQ(bitsOf(out), bitsOf(std::vector<float>(expected.begin(), expected.begin() + blockLength)));
}

// A changes list that claims 2^31 - 1 queues, each the cutoff's: the walk
// looks at a bounded number of them at either block edge.
struct ClaimingChanges {
    const IParameterChangesVtbl* lpVtbl;
    IParamValueQueue* queue;
    int64_t getDataCalls = 0;
};
int32_t claimingChangesCount(void*) { return std::numeric_limits<int32_t>::max(); }
IParamValueQueue* claimingChangesData(void* self, int32_t)
{
    auto* changes = static_cast<ClaimingChanges*>(self);
    ++changes->getDataCalls;
    return changes->queue;
}
constexpr IParameterChangesVtbl claimingChangesVtbl = {hostStaticUnknown, claimingChangesCount, claimingChangesData,
                                                       oneQueueAdd};

TEST_F(HostileHost, TwoBillionQueuesAreWalkedInBoundedTime)
{
    PluginInstance claimed(factory()), meant(factory());
    ASSERT_TRUE(started(claimed) && started(meant));
    ParameterChanges honest;
    ParamQueue& queue = honest.add(cutoffId, {{0, normalizedOf(3000)}, {blockLength - 1, normalizedOf(500)}});
    ClaimingChanges changes{&claimingChangesVtbl, reinterpret_cast<IParamValueQueue*>(&queue)};
    std::vector<float> out(blockLength);
    ASSERT_EQ(claimed.process(input.data(), out.data(), blockLength, reinterpret_cast<IParameterChanges*>(&changes)),
              kResultOk);
    EXPECT_LE(changes.getDataCalls, 2 * 64) << "at most 64 queues at each block edge";
    const std::vector<float> expected = render(meant, input, {{{0, normalizedOf(3000)}, {blockLength - 1, normalizedOf(500)}}});
    EXPECT_EQ(bitsOf(out), bitsOf(std::vector<float>(expected.begin(), expected.begin() + blockLength)));
}

// Before initialize, and after terminate, a value given to the component or the
// controller would be thrown away by the next initialize: refused, not lost
// behind a success.
TEST_F(HostileHost, ValuesGivenBeforeInitializeOrAfterTerminateAreRefused)
{
    PClassInfo info{};
    void* obj = nullptr;
    ASSERT_EQ(base().getClassInfo(factory(), 1, &info), kResultOk);
    ASSERT_EQ(base().createInstance(factory(), info.cid, Steinberg_Vst_IEditController_iid.data(), &obj), kResultOk);
    auto* controller = static_cast<IEditController*>(obj);
    IComponent* component = createUninitialized();
    ASSERT_NE(component, nullptr);
    FUnknown context{&hostStaticUnknown};
    const ParamValue defaultNormalized = controller->lpVtbl->getParamNormalized(controller, cutoffId);
    for (const char* when : {"before initialize", "after terminate"}) {
        SCOPED_TRACE(when);
        MemoryStream blob(floatBlob(440.0f)), sameBlob(floatBlob(440.0f));
        EXPECT_EQ(component->lpVtbl->setState(component, blob.stream()), kResultFalse);
        EXPECT_EQ(blob.position, 0) << "the stream was read";
        EXPECT_EQ(controller->lpVtbl->setComponentState(controller, sameBlob.stream()), kResultFalse);
        EXPECT_EQ(controller->lpVtbl->setParamNormalized(controller, cutoffId, 0.25), kResultFalse);
        EXPECT_EQ(controller->lpVtbl->getParamNormalized(controller, cutoffId), defaultNormalized);
        ASSERT_EQ(component->lpVtbl->base.initialize(component, &context), kResultOk);
        ASSERT_EQ(controller->lpVtbl->base.initialize(controller, &context), kResultOk);
        EXPECT_EQ(savedCutoff(component), 1000.0f);
        EXPECT_EQ(controller->lpVtbl->getParamNormalized(controller, cutoffId), defaultNormalized);
        EXPECT_EQ(component->lpVtbl->base.terminate(component), kResultOk);
        EXPECT_EQ(controller->lpVtbl->base.terminate(controller), kResultOk);
    }
    EXPECT_EQ(component->lpVtbl->base.unknown.release(component), 0u);
    EXPECT_EQ(controller->lpVtbl->base.unknown.release(controller), 0u);
}

TEST_F(HostileHost, TextWithoutAPositiveNumberAndNaNValuesAreRefused)
{
    PluginInstance plugin(factory());
    ASSERT_TRUE(plugin.create());
    ASSERT_TRUE(plugin.createController());
    IEditController* controller = plugin.controller();
    const IEditControllerVtbl& ops = *controller->lpVtbl;
    for (const char16_t* text : {u"", u"abc", u" 440", u"+5", u"-", u".", u"0", u"-5"}) {
        std::u16string units = text;
        ParamValue normalized = 0.25;
        EXPECT_EQ(ops.getParamValueByString(controller, cutoffId, units.data(), &normalized), kResultFalse);
        EXPECT_EQ(normalized, 0.25) << "the refused text wrote its value";
    }
    ASSERT_EQ(ops.setParamNormalized(controller, cutoffId, 0.25), kResultOk);
    EXPECT_EQ(ops.setParamNormalized(controller, cutoffId, std::nan("")), kResultFalse);
    EXPECT_EQ(ops.getParamNormalized(controller, cutoffId), 0.25);
}

// The host's String128 holds 128 units; text that fills it without a
// terminator is read up to there and not one unit further. The buffer ends
// exactly where the text does, so that a sanitizer sees any read beyond.
TEST_F(HostileHost, UnterminatedTextIsReadUpToTheHostsBufferOnly)
{
    constexpr size_t units = 128;
    auto* text = static_cast<TChar*>(std::malloc(units * sizeof(TChar)));
    ASSERT_NE(text, nullptr);
    for (size_t i = 0; i < units; ++i)
        text[i] = u'0';
    text[units - 1] = u'7';

    PluginInstance plugin(factory());
    ASSERT_TRUE(plugin.create());
    ASSERT_TRUE(plugin.createController());
    IEditController* controller = plugin.controller();
    ParamValue normalized = 0.0;
    EXPECT_EQ(controller->lpVtbl->getParamValueByString(controller, cutoffId, text, &normalized), kResultOk);
    EXPECT_EQ(normalized, normalizedOf(7.0));

    // The exported parser, where the platform exports it.
    if (auto parse = reinterpret_cast<void (*)(const TChar*, double*)>(module->symbol("TCharToD"))) {
        double value = 0.0;
        parse(text, &value);
        EXPECT_EQ(value, 7.0);
        value = 3.0;
        parse(nullptr, &value);
        EXPECT_EQ(value, 3.0) << "a null text writes nothing";
        parse(text, nullptr);
    }
    std::free(text);
}

TEST_F(HostileHost, NullPointersAreInvalidArguments)
{
    IPluginFactory3* f = factory();
    PClassInfo info{};
    ASSERT_EQ(base().getClassInfo(f, 0, &info), kResultOk);
    void* obj = nullptr;
    EXPECT_EQ(base().getFactoryInfo(f, nullptr), kInvalidArgument);
    EXPECT_EQ(base().getClassInfo(f, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(f->lpVtbl->factory2.getClassInfo2(f, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(f->lpVtbl->getClassInfoUnicode(f, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(base().createInstance(f, nullptr, Steinberg_Vst_IComponent_iid.data(), &obj), kInvalidArgument);
    EXPECT_EQ(base().createInstance(f, info.cid, nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(base().createInstance(f, info.cid, Steinberg_Vst_IComponent_iid.data(), nullptr), kInvalidArgument);
    EXPECT_EQ(base().unknown.queryInterface(f, nullptr, &obj), kInvalidArgument);

    PluginInstance plugin(factory());
    ASSERT_TRUE(plugin.create());
    ASSERT_TRUE(plugin.createController());
    for (FUnknown* unknown : {reinterpret_cast<FUnknown*>(plugin.component()),
                              reinterpret_cast<FUnknown*>(plugin.processor()),
                              reinterpret_cast<FUnknown*>(plugin.controller())})
        EXPECT_EQ(unknown->lpVtbl->queryInterface(unknown, nullptr, &obj), kInvalidArgument);
    ASSERT_TRUE(plugin.activate(48000.0));
    EXPECT_EQ(plugin.processor()->lpVtbl->process(plugin.processor(), nullptr), kInvalidArgument);
}

// A stream call that does not answer kResultOk failed, whatever count it reports.
TEST_F(HostileHost, StreamCallsThatFailWhileReportingFullCountsFail)
{
    PluginInstance plugin(factory());
    ASSERT_TRUE(plugin.create());
    ASSERT_TRUE(plugin.createController());
    ASSERT_EQ(plugin.setState(440.0f), kResultOk);

    MemoryStream lyingRead(floatBlob(5000.0f));
    lyingRead.readAnswersFalse = true;
    EXPECT_EQ(plugin.component()->lpVtbl->setState(plugin.component(), lyingRead.stream()), kResultFalse);
    EXPECT_EQ(plugin.controller()->lpVtbl->setComponentState(plugin.controller(), lyingRead.stream()), kResultFalse);
    float saved = 0.0f;
    EXPECT_EQ(plugin.getState(&saved), kResultOk);
    EXPECT_EQ(saved, 440.0f);

    MemoryStream lyingWrite;
    lyingWrite.writeAnswersFalse = true;
    EXPECT_EQ(plugin.component()->lpVtbl->getState(plugin.component(), lyingWrite.stream()), kResultFalse);
    EXPECT_EQ(lyingWrite.writes, 1);
}

// The mono channel is filtered; every other output channel the host passes,
// on the first bus or on later ones, comes back silent instead of stale.
TEST_F(HostileHost, OutputChannelsBeyondTheMonoOneAreZeroed)
{
    PluginInstance plugin(factory()), mono(factory());
    ASSERT_TRUE(started(plugin) && started(mono));
    std::vector<float> in(input.begin(), input.begin() + blockLength);
    std::vector<float> outs[3] = {std::vector<float>(blockLength, 7.0f), std::vector<float>(blockLength, 7.0f),
                                  std::vector<float>(blockLength, 7.0f)};
    float* inChannels[1] = {in.data()};
    float* outChannels[3] = {outs[0].data(), outs[1].data(), outs[2].data()};
    AudioBusBuffers inBus{1, 0, inChannels};
    AudioBusBuffers outBuses[2] = {{2, 0, outChannels}, {1, 0, outChannels + 2}};
    ProcessData data = hostProcessData(blockLength, &inBus, 1, outBuses, 2, nullptr);
    ASSERT_EQ(plugin.processor()->lpVtbl->process(plugin.processor(), &data), kResultOk);

    std::vector<float> expected(blockLength);
    ASSERT_EQ(mono.process(in.data(), expected.data(), blockLength), kResultOk);
    EXPECT_EQ(bitsOf(outs[0]), bitsOf(expected));
    EXPECT_EQ(outs[1], std::vector<float>(blockLength, 0.0f));
    EXPECT_EQ(outs[2], std::vector<float>(blockLength, 0.0f));
}

} // namespace
