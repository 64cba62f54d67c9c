// Fuzz target: host event sequences against one component. Bus activation,
// arrangements, setupProcessing at any rate, setActive, process blocks of any
// length with any bus layout, null or present arrays and buffers, parameter
// queues with any points, ids, offsets and answers, and state loads between.
// Buffers are never shorter than the block the harness announces with them,
// and each lies alone on the heap, so any access past it is caught.
#include <bit>
#include <cmath>
#include <memory>
#include <vector>
#include <xmmintrin.h>

#include "fuzz/fuzz_host.h"
#include "vst3/plugin.h"
#include "host/static_unknown.h"
#include "tests/support/test_support.h"

namespace {

constexpr int32_t largestBuffer = 512;
// process() clears and randomises these two bits before each call and compares them afterwards, so
// the processor may change them inside a block but must put them back.
constexpr unsigned csrBits = 0x8040; // flush-to-zero and denormals-are-zero

// lpVtbl must stay the first member: changesData hands out the address of this struct as an
// IParamValueQueue, and the callbacks cast it back.
struct FuzzQueue {
    const IParamValueQueueVtbl* lpVtbl;
    ParamID id;
    // The count told to the plug-in. It may be negative or differ from points.size(), so nothing
    // here may use it to index the vector.
    int32_t reportedPoints;
    tresult pointResult;
    std::vector<std::pair<int32_t, ParamValue>> points;
};

// The same layout rule as FuzzQueue. queues and missing run in parallel, one flag for each queue,
// and neither may change once the plug-in can hold a pointer to an element.
struct FuzzChanges {
    const IParameterChangesVtbl* lpVtbl;
    int32_t reportedQueues;
    std::vector<FuzzQueue> queues;
    std::vector<bool> missing; // getParameterData answers null for these
};

ParamID queueId(void* q) { return static_cast<FuzzQueue*>(q)->id; }

int32_t queuePointCount(void* q) { return static_cast<FuzzQueue*>(q)->reportedPoints; }

// A success always comes with the point; an index it does not have is refused.
tresult queueGetPoint(void* q, int32_t index, int32_t* offset, ParamValue* value)
{
    auto* queue = static_cast<FuzzQueue*>(q);
    // Checked against the real vector, not reportedPoints: with 2 points and a reported 6, indices
    // 2 to 5 are refused here.
    if (index < 0 || index >= static_cast<int32_t>(queue->points.size()))
        return kInvalidArgument;
    // With any other result the caller's offset and value stay as they were, so a plug-in that
    // ignores the result reads its own old variables.
    if (queue->pointResult == kResultOk) {
        *offset = queue->points[static_cast<size_t>(index)].first;
        *value = queue->points[static_cast<size_t>(index)].second;
    }
    return queue->pointResult;
}

tresult queueAddPoint(void*, int32_t, ParamValue, int32_t*) { return kResultFalse; }

int32_t changesCount(void* c) { return static_cast<FuzzChanges*>(c)->reportedQueues; }

IParamValueQueue* changesData(void* c, int32_t index)
{
    auto* changes = static_cast<FuzzChanges*>(c);
    // The bounds check comes first because missing has no entry beyond queues.size(). A reported
    // count of 5 with 3 queues therefore yields null for indices 3 and 4.
    if (index < 0 || index >= static_cast<int32_t>(changes->queues.size()) || changes->missing[static_cast<size_t>(index)])
        return nullptr;
    return reinterpret_cast<IParamValueQueue*>(&changes->queues[static_cast<size_t>(index)]);
}

IParamValueQueue* changesAdd(void*, const ParamID*, int32_t*) { return nullptr; }

constexpr IParamValueQueueVtbl queueVtbl = {hostStaticUnknown, queueId, queuePointCount, queueGetPoint, queueAddPoint};
constexpr IParameterChangesVtbl changesVtbl = {hostStaticUnknown, changesCount, changesData, changesAdd};

// Takes raw bits, so NaN, infinities, denormals and negative zero all occur.
double anyDouble(FuzzedDataProvider& in) { return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>()); }

// Half the values lie in 0 to 1 and exercise the normal path; the others can be any double.
ParamValue pickNormalized(FuzzedDataProvider& in)
{
    return in.ConsumeBool() ? in.ConsumeProbability<double>() : anyDouble(in);
}

// Builds the whole change list before anyone sees it, so growing the vector cannot leave the
// plug-in with a stale queue pointer.
std::unique_ptr<FuzzChanges> makeChanges(FuzzedDataProvider& in)
{
    auto changes = std::make_unique<FuzzChanges>();
    changes->lpVtbl = &changesVtbl;
    const int32_t queues = in.ConsumeIntegralInRange(0, 3);
    // Half the time the count is honest; otherwise it is drawn on its own, for instance -2 or 5
    // while 1 queue exists.
    changes->reportedQueues = in.ConsumeBool() ? queues : in.ConsumeIntegralInRange(-2, 5);
    for (int32_t q = 0; q < queues; ++q) {
        FuzzQueue queue{&queueVtbl, in.ConsumeBool() ? cutoffId : in.ConsumeIntegral<ParamID>(), 0, kResultOk, {}};
        const int32_t points = in.ConsumeIntegralInRange(0, 4);
        for (int32_t p = 0; p < points; ++p) {
            // Offsets are neither sorted nor tied to the block length, so a point may come before
            // its predecessor, below zero or past the end of the block.
            const int32_t offset = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 64) : in.ConsumeIntegral<int32_t>();
            queue.points.emplace_back(offset, pickNormalized(in));
        }
        queue.reportedPoints = in.ConsumeBool() ? points : in.ConsumeIntegralInRange(-2, 6);
        // With a failing result the points still exist and are counted, yet each valid index is
        // answered with that failure.
        queue.pointResult = in.ConsumeBool() ? kResultOk : pickResult(in);
        changes->queues.push_back(std::move(queue));
        changes->missing.push_back(in.ConsumeIntegralInRange(0, 7) == 0);
    }
    return changes;
}

// The buffers and arrays of one block, owned here for the length of the call.
struct Block {
    std::vector<std::unique_ptr<float[]>> buffers;
    std::vector<std::unique_ptr<float*[]>> channelArrays;
    std::unique_ptr<AudioBusBuffers[]> inputs;
    std::unique_ptr<AudioBusBuffers[]> outputs;
    // Plain pointers into buffers, which keeps the ownership. They survive growth of that vector
    // because only the unique_ptrs move, not the samples. A shared buffer can be listed twice.
    std::vector<float*> outputBuffers; // every output buffer that exists
    int32_t length = 0;                // samples in each buffer
    bool fits = true;                  // false: the block is longer than any buffer here

    float* newBuffer(FuzzedDataProvider& in)
    {
        if (!fits || in.ConsumeIntegralInRange(0, 7) == 0)
            return nullptr;
        // Inputs are built before outputs, so the first output channel can receive the last input
        // buffer. Two channels of one bus can share a buffer as well.
        if (!buffers.empty() && in.ConsumeIntegralInRange(0, 3) == 0)
            return buffers.back().get(); // shared, as in-place processing does
        // Room for 64-bit samples too: two floats per sample.
        auto buffer = std::make_unique<float[]>(2 * static_cast<size_t>(length));
        // Eight samples take arbitrary bits and the rest a non-zero constant, so an output the
        // plug-in fails to clear shows up in the silence check. At 512 samples this fills 1024
        // floats.
        for (int32_t i = 0; i < 2 * length; ++i)
            buffer[static_cast<size_t>(i)] = i < 8 ? std::bit_cast<float>(in.ConsumeIntegral<uint32_t>()) : 0.25f;
        buffers.push_back(std::move(buffer));
        return buffers.back().get();
    }

    std::unique_ptr<AudioBusBuffers[]> newBuses(FuzzedDataProvider& in, int32_t count, bool output)
    {
        // A null array may go with a positive count, since the caller announces numInputs or
        // numOutputs regardless.
        if (count <= 0 || in.ConsumeIntegralInRange(0, 7) == 0)
            return nullptr;
        auto buses = std::make_unique<AudioBusBuffers[]>(static_cast<size_t>(count));
        for (int32_t b = 0; b < count; ++b) {
            AudioBusBuffers& bus = buses[static_cast<size_t>(b)];
            bus.numChannels = in.ConsumeIntegralInRange(-1, 3);
            bus.silenceFlags = 0;
            bus.channelBuffers32 = nullptr;
            // numChannels keeps its value here, so a bus can claim 3 channels and carry a null
            // channel array.
            if (bus.numChannels <= 0 || in.ConsumeIntegralInRange(0, 7) == 0)
                continue;
            auto channels = std::make_unique<float*[]>(static_cast<size_t>(bus.numChannels));
            for (int32_t c = 0; c < bus.numChannels; ++c) {
                channels[static_cast<size_t>(c)] = newBuffer(in);
                if (output && channels[static_cast<size_t>(c)] != nullptr)
                    outputBuffers.push_back(channels[static_cast<size_t>(c)]);
            }
            // The pointer is taken before the move; handing the array to channelArrays does not
            // change its heap address.
            bus.channelBuffers32 = channels.get();
            channelArrays.push_back(std::move(channels));
        }
        return buses;
    }
};

struct Session {
    IComponent* component = createComponent();
    IAudioProcessor* processor = nullptr;
    // Gives the checks a view of the plug-in's internals. It relies on the component pointer being
    // the address of the Plugin itself, and on component being declared, and so initialised,
    // before this member.
    Plugin* plugin = reinterpret_cast<Plugin*>(component);

    Session()
    {
        void* obj = nullptr;
        FUZZ_CHECK(component->lpVtbl->base.unknown.queryInterface(component, Steinberg_Vst_IAudioProcessor_iid.data(),
                                                                  &obj) == kResultOk);
        processor = static_cast<IAudioProcessor*>(obj);
    }
    ~Session()
    {
        // Gives back the reference that queryInterface took in the constructor, before the
        // component itself is destroyed.
        processor->lpVtbl->unknown.release(processor);
        destroyComponent(component);
    }

    // Whatever the host did, the values the audio side holds are constrained cutoffs.
    void checkValues() const
    {
        // NaN fails both comparisons, so this also rejects a cutoff that is not a number.
        auto constrained = [](float v) { return v >= 20.0f && v <= 20000.0f; };
        FUZZ_CHECK(constrained(plugin->engine.design.cutoff_goal));
        FUZZ_CHECK(constrained(plugin->processorValues[0]));
        // Non-finite input spoils at most the block it came in.
        FUZZ_CHECK(std::isfinite(plugin->engine.history.lp_prev) && std::isfinite(plugin->engine.history.hp_scaled_prev));
    }

    // Runs one block with random layout, then checks the result code, the floating-point control
    // bits, the silence of unfiltered outputs and the values kept for the next block.
    void process(FuzzedDataProvider& in)
    {
        ProcessData data{};
        const bool sample64 = in.ConsumeIntegralInRange(0, 15) == 0;
        data.symbolicSampleSize = sample64 ? kSample64 : kSample32;
        // Half the lengths are small, including zero and negative ones; the others span all of
        // int32_t.
        data.numSamples = in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 80) : in.ConsumeIntegral<int32_t>();
        data.numInputs = in.ConsumeIntegralInRange(-1, 3);
        data.numOutputs = in.ConsumeIntegralInRange(-1, 3);
        Block block;
        // A block longer than any buffer the harness holds comes without buffers.
        block.fits = data.numSamples <= largestBuffer;
        // Zero for a negative or oversized block: numSamples of -2 or 600 both give length 0, but
        // only 600 clears fits and so suppresses the buffers.
        block.length = block.fits && data.numSamples > 0 ? data.numSamples : 0;
        block.inputs = block.newBuses(in, data.numInputs, false);
        block.outputs = block.newBuses(in, data.numOutputs, true);
        data.inputs = block.inputs.get();
        data.outputs = block.outputs.get();
        // Must outlive the process call, because data holds only a plain pointer to it. A null
        // stays null through the cast.
        std::unique_ptr<FuzzChanges> changes = in.ConsumeBool() ? makeChanges(in) : nullptr;
        data.inputParameterChanges = reinterpret_cast<IParameterChanges*>(changes.get());

        const unsigned hostCsr = _mm_getcsr();
        const unsigned entryBits = (in.ConsumeBool() ? 0x8000u : 0u) | (in.ConsumeBool() ? 0x40u : 0u);
        // The other control bits keep the harness's settings; only the two under test take random
        // values.
        _mm_setcsr((hostCsr & ~csrBits) | entryBits);
        const unsigned entryCsr = _mm_getcsr() & csrBits;
        const tresult result = processor->lpVtbl->process(processor, &data);
        const unsigned exitCsr = _mm_getcsr() & csrBits;
        // Restored before the checks, so the harness's own arithmetic does not run with the random
        // bits.
        _mm_setcsr(hostCsr);

        // A 64-bit block is refused, yet the loop below still demands that its output buffers were
        // zeroed.
        FUZZ_CHECK(result == (sample64 ? kResultFalse : kResultOk));
        FUZZ_CHECK(exitCsr == entryCsr);
        // Every output buffer but the one filtered is silent: no stale samples,
        // at the block's sample width.
        const float* filtered = plugin->busesActive && !sample64 ? plugin->outputChannels[0] : nullptr;
        // A 64-bit sample takes two floats, so a block of 10 samples has 20 floats to check.
        const int32_t floats = sample64 ? 2 * block.length : block.length;
        for (const float* buffer : block.outputBuffers)
            for (int32_t i = 0; buffer != filtered && i < floats; ++i)
                FUZZ_CHECK(std::bit_cast<uint32_t>(buffer[i]) == 0);
        checkValues();
    }

    void activateBus(FuzzedDataProvider& in)
    {
        const MediaType type = in.ConsumeIntegralInRange(-1, 2);
        const BusDirection dir = in.ConsumeIntegralInRange(-1, 2);
        const int32_t index = in.ConsumeIntegralInRange(-1, 1);
        const tresult result = component->lpVtbl->activateBus(component, type, dir, index, in.ConsumeIntegral<TBool>());
        // Only index 0 of the audio input or output may be accepted, whatever TBool value comes
        // with it; any other combination must be refused.
        FUZZ_CHECK((result == kResultOk) == (type == kAudio && (dir == kInput || dir == kOutput) && index == 0));
    }

    // The counts never exceed the three entries of each array, though an array may be null while
    // its count is positive. Results are not compared: this step looks for bad memory access, and
    // later steps check the values.
    void arrangements(FuzzedDataProvider& in)
    {
        SpeakerArrangement ins[3];
        SpeakerArrangement outs[3];
        for (SpeakerArrangement* arr : {ins, outs})
            for (int i = 0; i < 3; ++i)
                arr[i] = in.ConsumeBool() ? kSpeakerArrMono : in.ConsumeIntegral<SpeakerArrangement>();
        const int32_t numIns = in.ConsumeIntegralInRange(-1, 3);
        const int32_t numOuts = in.ConsumeIntegralInRange(-1, 3);
        processor->lpVtbl->setBusArrangements(processor, in.ConsumeBool() ? ins : nullptr, numIns,
                                              in.ConsumeBool() ? outs : nullptr, numOuts);
        SpeakerArrangement got = 0;
        processor->lpVtbl->getBusArrangement(processor, in.ConsumeIntegralInRange(-1, 2), in.ConsumeIntegralInRange(-1, 1),
                                             in.ConsumeBool() ? &got : nullptr);
        BusInfo info{};
        component->lpVtbl->getBusInfo(component, in.ConsumeIntegralInRange(-1, 2), in.ConsumeIntegralInRange(-1, 2),
                                      in.ConsumeIntegralInRange(-1, 1), in.ConsumeBool() ? &info : nullptr);
    }

    // Rates include zero, negative, tiny, huge and non-finite ones. The result is not judged here;
    // a bad rate must show in the finite history and cutoff checks of a later process or restart.
    void setup(FuzzedDataProvider& in)
    {
        static constexpr double rates[] = {44100.0, 48000.0, 96000.0, 8000.0, 1.0, 0.0, -48000.0, 1e-300, 1e300,
                                           INFINITY, NAN};
        ProcessSetup setup{kRealtime, kSample32, in.ConsumeIntegral<int32_t>(),
                           in.ConsumeBool() ? in.PickValueInArray(rates) : anyDouble(in)};
        processor->lpVtbl->setupProcessing(processor, in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : &setup);
    }

    void setActive(FuzzedDataProvider& in)
    {
        FUZZ_CHECK(component->lpVtbl->setActive(component, in.ConsumeIntegral<TBool>()) == kResultOk);
    }

    // Nothing is asserted about the answer. A bad cutoff that got through is caught by checkValues
    // in the next process or restart.
    void state(FuzzedDataProvider& in)
    {
        FuzzStream stream = makeFuzzStream(in, 8);
        if (in.ConsumeBool())
            component->lpVtbl->setState(component, stream.stream());
        else
            component->lpVtbl->getState(component, stream.stream());
    }

    void restart(FuzzedDataProvider& in)
    {
        // Static, so its address stays valid after this call. Its table pointer is null, so any
        // call the plug-in makes through it would crash.
        static FUnknown context = {nullptr};
        // Half the time initialize runs again without a terminate before it, and the held values
        // must still be constrained.
        if (in.ConsumeBool())
            component->lpVtbl->base.terminate(component);
        component->lpVtbl->base.initialize(component, &context);
        checkValues();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Session session;
    // The step limit bounds the time one input can take; the loop also ends once the input bytes
    // are used up.
    for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0:
            session.activateBus(in);
            break;
        case 1:
            session.arrangements(in);
            break;
        case 2:
            session.setup(in);
            break;
        case 3:
            session.setActive(in);
            break;
        case 4:
            session.state(in);
            break;
        case 5:
            session.restart(in);
            break;
        // Values 6 to 9 land here, so about four steps in ten are process blocks.
        default:
            session.process(in);
            break;
        }
    }
    return 0;
}
