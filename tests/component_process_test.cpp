// The process call: which parameter points take effect at the block edges,
// blocks the engine must not run on, channel layouts, and the floating-point
// mode around the block.
#include "tests/component_host.h"
#include "dsp/float_env.h"

#include <cmath>
#include <limits>

namespace {

constexpr int32_t blockLength = 32;
const std::vector<float> block1 = noise(blockLength, 1);
const std::vector<float> block2 = noise(blockLength, 2);

class ComponentProcess : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.ready());
        host.activate(48000.0);
    }
    ComponentHost host;
    ReferenceEngine reference;
};

using Points = std::vector<std::pair<int32_t, ParamValue>>;
constexpr float noTarget = -1.0f;

TEST_F(ComponentProcess, OnlyThePointAtZeroActsBeforeTheBlockAndOnlyALaterLastPointAfterIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Queue {
        ParamID id;
        Points points;
        tresult pointResult = kResultOk;
    };
    struct Case {
        const char* name;
        std::vector<Queue> queues;
        float before; // the cutoff applied before the first block, or noTarget
        float after;  // applied after it, so counting from the second block
    };
    const float a = cutoffOf(0.2), b = cutoffOf(0.9), c = cutoffOf(0.7);
    const Case cases[] = {
        {"points at 0, 10 and 20", {{cutoffId, {{0, 0.2}, {10, 0.9}, {20, 0.7}}}}, a, c},
        {"a single point at 5", {{cutoffId, {{5, 0.9}}}}, noTarget, b},
        {"a single point at 0 acts once", {{cutoffId, {{0, 0.2}}}}, a, noTarget},
        {"a negative last offset", {{cutoffId, {{0, 0.2}, {-2, 0.9}}}}, a, noTarget},
        {"only a negative offset", {{cutoffId, {{-1, 0.9}}}}, noTarget, noTarget},
        {"an unknown id", {{cutoffId + 1, {{0, 0.2}, {20, 0.9}}}}, noTarget, noTarget},
        {"an unknown id beside a known one", {{cutoffId + 1, {{0, 0.9}}}, {cutoffId, {{0, 0.2}}}}, a, noTarget},
        {"no points", {{cutoffId, {}}}, noTarget, noTarget},
        {"getPoint refuses", {{cutoffId, {{0, 0.2}, {20, 0.9}}, kResultFalse}}, noTarget, noTarget},
        {"a NaN at 0 is skipped", {{cutoffId, {{0, nan}, {20, 0.9}}}}, noTarget, b},
        {"a NaN last point is skipped", {{cutoffId, {{0, 0.2}, {20, nan}}}}, a, noTarget},
        {"out of range values are clamped", {{cutoffId, {{0, 1.5}, {20, -0.5}}}}, 20000.0f, 20.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ComponentHost fresh;
        ASSERT_TRUE(fresh.ready());
        fresh.activate(48000.0);
        ReferenceEngine expected;
        ParameterChanges changes;
        for (const Queue& q : k.queues)
            changes.add(q.id, q.points).pointResult = q.pointResult;

        if (k.before != noTarget) // the first block after activation starts on it
            expected.startAt(k.before);
        EXPECT_EQ(bitsOf(fresh.run(block1, &changes)), bitsOf(expected.run(block1)));
        if (k.after != noTarget)
            expected.target(k.after);
        EXPECT_EQ(bitsOf(fresh.run(block2)), bitsOf(expected.run(block2)));
        const float last = k.after != noTarget ? k.after : k.before != noTarget ? k.before : 1000.0f;
        EXPECT_EQ(fresh.saved(), last);
    }
}

TEST_F(ComponentProcess, NullQueuesAreSkipped)
{
    ParameterChanges changes;
    changes.add(cutoffId, {{0, 0.2}});
    changes.nullQueues = true; // counted, but every queue comes back null
    EXPECT_EQ(bitsOf(host.run(block1, &changes)), bitsOf(reference.run(block1)));
    EXPECT_EQ(host.saved(), 1000.0f);
}

TEST_F(ComponentProcess, InPlaceEqualsSeparateBuffers)
{
    ComponentHost inPlace;
    ASSERT_TRUE(inPlace.ready());
    inPlace.activate(48000.0);
    ParameterChanges changes;
    changes.add(cutoffId, {{0, 0.8}});
    const std::vector<float> separate = host.run(block1, &changes);

    std::vector<float> buffer = block1;
    float* channels[1] = {buffer.data()};
    AudioBusBuffers bus{1, 0, channels};
    AudioBusBuffers sameBus{1, 0, channels};
    ProcessData data = ComponentHost::block(blockLength, &bus, &sameBus, &changes);
    ASSERT_EQ(inPlace.process(data), kResultOk);
    EXPECT_EQ(bitsOf(buffer), bitsOf(separate));
    reference.startAt(cutoffOf(0.8));
    EXPECT_EQ(bitsOf(buffer), bitsOf(reference.run(block1)));
}

// Blocks a conforming host never sends. Each one carries a queue whose points
// must still reach the target at both edges, while the engine must not run:
// the next proper block continues the glide and the history where the last
// proper block left them.
TEST_F(ComponentProcess, BlocksWithoutUsableBuffersGiveSilenceAndLeaveTheEngineAlone)
{
    struct Layout {
        int32_t numSamples = blockLength;
        int32_t numIns = 1, numOuts = 1;
        int32_t inChannels = 1, outChannels = 1;
        bool nullInBuses = false, nullOutBuses = false;
        bool nullInArray = false, nullOutArray = false;
        bool nullInBuffer = false, nullOutBuffer = false;
    };
    struct Case {
        const char* name;
        Layout layout;
        bool outputSilenced; // the output buffer exists and must be zeroed
    };
    auto with = [](auto change) {
        Layout l;
        change(l);
        return l;
    };
    const Case cases[] = {
        {"input bus without channels", with([](Layout& l) { l.inChannels = 0; }), true},
        {"no input bus", with([](Layout& l) { l.numIns = 0; }), true},
        {"null input channel array", with([](Layout& l) { l.nullInArray = true; }), true},
        {"null input buffer", with([](Layout& l) { l.nullInBuffer = true; }), true},
        {"null inputs with a count", with([](Layout& l) { l.nullInBuses = true; }), true},
        {"output bus without channels", with([](Layout& l) { l.outChannels = 0; }), false},
        {"no output bus", with([](Layout& l) { l.numOuts = 0; }), false},
        {"null output channel array", with([](Layout& l) { l.nullOutArray = true; }), false},
        {"null output buffer", with([](Layout& l) { l.nullOutBuffer = true; }), false},
        {"null outputs with a count", with([](Layout& l) { l.nullOutBuses = true; }), false},
        {"negative length", with([](Layout& l) { l.numSamples = -5; }), false},
        {"zero length", with([](Layout& l) { l.numSamples = 0; }), false},
        {"zero length, no buffers", with([](Layout& l) {
             l.numSamples = 0;
             l.nullInBuses = l.nullOutBuses = true;
         }),
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ComponentHost fresh;
        ASSERT_TRUE(fresh.ready());
        fresh.activate(48000.0);
        ReferenceEngine expected;
        ASSERT_EQ(bitsOf(fresh.run(block2)), bitsOf(expected.run(block2)));
        ParameterChanges start;
        start.add(cutoffId, {{0, 0.9}});
        expected.target(cutoffOf(0.9));
        ASSERT_EQ(bitsOf(fresh.run(block1, &start)), bitsOf(expected.run(block1))); // now gliding

        const Layout& l = k.layout;
        std::vector<float> in = block2, out(blockLength, 99.0f);
        float* inBuffers[1] = {l.nullInBuffer ? nullptr : in.data()};
        float* outBuffers[1] = {l.nullOutBuffer ? nullptr : out.data()};
        AudioBusBuffers inBus{l.inChannels, 0, l.nullInArray ? nullptr : inBuffers};
        AudioBusBuffers outBus{l.outChannels, 0, l.nullOutArray ? nullptr : outBuffers};
        ParameterChanges edges;
        edges.add(cutoffId, {{0, 0.3}, {20, 0.5}});
        ProcessData data = ComponentHost::block(l.numSamples, l.nullInBuses ? nullptr : &inBus,
                                                l.nullOutBuses ? nullptr : &outBus, &edges, l.numIns, l.numOuts);
        EXPECT_EQ(fresh.process(data), kResultOk);
        EXPECT_EQ(in, block2) << "the input was written";
        EXPECT_EQ(out, std::vector<float>(blockLength, k.outputSilenced ? 0.0f : 99.0f));

        expected.target(cutoffOf(0.3));
        expected.target(cutoffOf(0.5));
        EXPECT_EQ(bitsOf(fresh.run(block1)), bitsOf(expected.run(block1)));
    }
}

TEST_F(ComponentProcess, OnlyTheFirstChannelEachWayIsUsed)
{
    struct Case {
        const char* name;
        int32_t inChannels, outChannels, numIns, numOuts;
        bool firstInputEmpty;
        bool passed[4]; // the output buffers the host hands over: all but the first must come back silent
    };
    const Case cases[] = {
        {"stereo buses", 2, 2, 1, 1, false, {true, true, false, false}},
        {"two mono buses each way", 1, 1, 2, 2, false, {true, false, true, false}},
        {"the first input bus empty", 1, 2, 2, 1, true, {true, true, false, false}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ComponentHost fresh;
        ASSERT_TRUE(fresh.ready());
        fresh.activate(48000.0);
        std::vector<float> samples[4] = {block1, block2, block2, block1};
        std::vector<float> outs[4] = {std::vector<float>(blockLength, 99.0f), std::vector<float>(blockLength, 98.0f),
                                      std::vector<float>(blockLength, 97.0f), std::vector<float>(blockLength, 96.0f)};
        float* inBuffers[4] = {samples[0].data(), samples[1].data(), samples[2].data(), samples[3].data()};
        float* outBuffers[4] = {outs[0].data(), outs[1].data(), outs[2].data(), outs[3].data()};
        // Bus b holds channels from index 2 b on.
        AudioBusBuffers ins[2] = {{k.inChannels, 0, inBuffers}, {k.inChannels, 0, inBuffers + 2}};
        AudioBusBuffers outBuses[2] = {{k.outChannels, 0, outBuffers}, {k.outChannels, 0, outBuffers + 2}};
        if (k.firstInputEmpty)
            ins[0].numChannels = 0;
        ProcessData data = ComponentHost::block(blockLength, ins, outBuses, nullptr, k.numIns, k.numOuts);
        ASSERT_EQ(fresh.process(data), kResultOk);

        ReferenceEngine expected;
        const std::vector<float>& used = k.firstInputEmpty ? samples[2] : samples[0];
        EXPECT_EQ(bitsOf(outs[0]), bitsOf(expected.run(used)));
        // No other output channel the host passed keeps stale samples; the others are not touched.
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(outs[i], std::vector<float>(blockLength, k.passed[i] ? 0.0f : 99.0f - static_cast<float>(i)))
                << "output buffer " << i;
        EXPECT_EQ(samples[0], block1);
        EXPECT_EQ(samples[1], block2);
    }
}

TEST_F(ComponentProcess, SilenceFillsEveryChannelOfEveryOutputBus)
{
    ComponentHost inactive;
    ASSERT_TRUE(inactive.ready());
    ASSERT_EQ(inactive.setupProcessing(48000.0), kResultOk);
    ASSERT_EQ(inactive.setActive(1), kResultOk); // neither bus active
    std::vector<float> in = block1;
    std::vector<float> outs[3] = {std::vector<float>(blockLength, 99.0f), std::vector<float>(blockLength, 99.0f),
                                  std::vector<float>(blockLength, 99.0f)};
    float* inBuffers[1] = {in.data()};
    float* outBuffers[3] = {outs[0].data(), outs[1].data(), outs[2].data()};
    AudioBusBuffers inBus{1, 0, inBuffers};
    AudioBusBuffers outBuses[2] = {{2, 0, outBuffers}, {1, 0, outBuffers + 2}};
    ProcessData data = ComponentHost::block(blockLength, &inBus, outBuses, nullptr, 1, 2);
    ASSERT_EQ(inactive.process(data), kResultOk);
    for (const auto& out : outs)
        EXPECT_EQ(out, std::vector<float>(blockLength, 0.0f));
    EXPECT_EQ(in, block1);
}

// The host's queue is called inside the process call, at both block edges:
// a queue that notes the control register whenever it is asked for its points shows the mode
// the component has set by then.
std::vector<FloatControl> csrAtQueueCalls;
const IParamValueQueueVtbl* plainQueueVtbl = nullptr;

int32_t pointCountNotingCsr(void* queue)
{
    csrAtQueueCalls.push_back(readFloatControl());
    return plainQueueVtbl->getPointCount(queue);
}

// The mode bits a host may have set on entry, each combination; and the bits
// of the control register that are status flags, free to change in the block.
#if defined(__x86_64__)
const FloatControl entryModes[] = {0x0000, 0x0040, 0x8000, 0x8040}; // MXCSR: DAZ bit 6, FTZ bit 15
const FloatControl statusFlags = 0x3F;
#else
const FloatControl entryModes[] = {0, floatBlockModeBits}; // FPCR: FZ bit 24; flags live in FPSR
const FloatControl statusFlags = 0;
#endif

TEST_F(ComponentProcess, TheFloatingPointModeIsInForceDuringTheBlockAndRestoredAfterIt)
{
    ParameterChanges changes;
    ParamQueue& queue = changes.add(cutoffId, {{0, 0.5}});
    plainQueueVtbl = queue.lpVtbl;
    IParamValueQueueVtbl noting = *queue.lpVtbl;
    noting.getPointCount = pointCountNotingCsr;
    queue.lpVtbl = &noting;

    const FloatControl original = readFloatControl();
    const FloatControl modeBits = floatBlockModeBits;
    const float tiny = std::numeric_limits<float>::denorm_min() * 1000.0f;
    for (FloatControl entry : entryModes) {
        SCOPED_TRACE(testing::Message() << "entry bits " << std::hex << entry);
        csrAtQueueCalls.clear();
        writeFloatControl((original & ~modeBits) | entry);
        // A subnormal input either reads as zero or its subnormal result is flushed.
        std::vector<float> out = host.run(std::vector<float>(blockLength, tiny), &changes);
        const FloatControl after = readFloatControl();
        writeFloatControl(original);
        EXPECT_EQ(after & modeBits, entry);
        EXPECT_EQ(after & ~statusFlags & ~modeBits, original & ~statusFlags & ~modeBits) << "other control bits kept";
        ASSERT_EQ(csrAtQueueCalls.size(), 2u);
        for (FloatControl seen : csrAtQueueCalls)
            EXPECT_EQ(seen & modeBits, modeBits);
        EXPECT_EQ(out, std::vector<float>(blockLength, 0.0f));
    }
}

} // namespace
