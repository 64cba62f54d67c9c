// The component's lifecycle and configuration answers: initialize and
// terminate, buses, arrangements, sample sizes, activation and the operations
// it does not support.
#include "tests/component_host.h"

#include <cstring>
#include <string>

namespace {

// Drives one component through its interface tables and checks its return codes, its output
// records and its audio. Audio is compared bit for bit with a ReferenceEngine that is given the
// matching targets and resets. Because each run moves the filter history and any glide, both sides
// must process the same blocks in the same order, with each activation or target change falling
// between the same two blocks. All tests but one take the component already initialized from
// ComponentHost. The ops overloads pick the table from the pointer's type, so calls on both
// interfaces read alike.
const IComponentVtbl* ops(IComponent* c) { return c->lpVtbl; }
const IAudioProcessorVtbl* ops(IAudioProcessor* p) { return p->lpVtbl; }

// Shared by the tests and const, so the component and the reference always filter the same
// samples.
const std::vector<float> input = noise(256);

TEST(ComponentLifecycle, ASecondInitializeIsRefusedAndChangesNothing)
{
    ComponentHost host;
    ASSERT_TRUE(host.ready());
    host.activate();
    // 440 Hz differs from the default of 1000 Hz, so a second initialize that restored the
    // defaults would show in both the saved value and the audio.
    ASSERT_EQ(host.load(440.0f), kResultOk);
    FUnknown otherContext = {nullptr};
    EXPECT_EQ(ops(host.component)->base.initialize(host.component, &otherContext), kResultFalse);
    // A null context is refused too: what counts is the context already held, not the one passed
    // in.
    EXPECT_EQ(ops(host.component)->base.initialize(host.component, nullptr), kResultFalse);
    // The loaded value, the active buses and the engine are as they were.
    EXPECT_EQ(host.saved(), 440.0f);
    ReferenceEngine reference;
    // The load came after activation but before the first sample, so the reference settles on 440
    // Hz. With target alone it would glide there from 1000 Hz and the bits would differ.
    reference.startAt(440.0f);
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input)));
}

// Minimal hosts initialize with no context: the component then takes a state
// as with any other. With no context kept, a second initialize is not refused.
TEST(ComponentLifecycle, ANullContextInitializesAndMayBeInitializedAgain)
{
    // Created directly through the factory, because ComponentHost initializes in its constructor
    // and the test must choose the context itself.
    void* obj = createComponent(Steinberg_Vst_IComponent_iid);
    ASSERT_NE(obj, nullptr);
    auto* component = static_cast<IComponent*>(obj);
    EXPECT_EQ(ops(component)->base.initialize(component, nullptr), kResultOk);
    MemoryStream blob(floatBlob(440.0f));
    EXPECT_EQ(ops(component)->setState(component, blob.stream()), kResultOk);
    MemoryStream saved;
    EXPECT_EQ(ops(component)->getState(component, saved.stream()), kResultOk);
    EXPECT_EQ(saved.bytes, floatBlob(440.0f));
    EXPECT_EQ(ops(component)->base.initialize(component, nullptr), kResultOk);
    // This call succeeds because the two before it left no context behind. It stores one, so the
    // same call repeated on the next line is refused.
    EXPECT_EQ(ops(component)->base.initialize(component, &testHostContext), kResultOk);
    EXPECT_EQ(ops(component)->base.initialize(component, &testHostContext), kResultFalse);
    EXPECT_EQ(ops(component)->base.unknown.release(component), 0u);
}

TEST(ComponentLifecycle, TerminateAndInitializeAgainStartsFromTheDefaultsWithInactiveBuses)
{
    ComponentHost host;
    ASSERT_TRUE(host.ready());
    host.activate(48000.0);
    // A normalized value above 1 is clamped exactly onto 20000 Hz, so that the
    // audio thread's copy would skip it after initialize were it not reset.
    ParameterChanges toTop;
    toTop.add(cutoffId, {{0, 1.5}});
    ASSERT_EQ(host.load(5000.0f), kResultOk);
    host.run(input, &toTop); // the audio thread takes the load, then the change
    // The change is the later of the two, so the saved value is its 20000 Hz and not the loaded
    // 5000 Hz.
    ASSERT_EQ(host.saved(), 20000.0f);

    EXPECT_EQ(ops(host.component)->base.terminate(host.component), kResultOk);
    ASSERT_EQ(ops(host.component)->base.initialize(host.component, &testHostContext), kResultOk);
    EXPECT_EQ(host.saved(), 1000.0f);
    // Each bus flag is inactive again: activating the other bus alone gives silence.
    for (BusDirection other : {kOutput, kInput}) {
        // With only the output on, an input flag left over from before terminate would make both
        // buses active and let audio through. The second round checks the output flag in the same
        // way.
        ASSERT_EQ(host.activateBus(other, 1), kResultOk);
        ASSERT_EQ(host.setActive(1), kResultOk);
        // ComponentHost::run fills the output with 99 beforehand, so zeros here mean the component
        // wrote the silence itself.
        EXPECT_EQ(host.run(input), std::vector<float>(input.size(), 0.0f));
        // Clears the flag this round has set, so that the next round, and the activation after the
        // loop, start with both buses off.
        EXPECT_EQ(ops(host.component)->base.terminate(host.component), kResultOk);
        ASSERT_EQ(ops(host.component)->base.initialize(host.component, &testHostContext), kResultOk);
    }
    // The sample rate survives terminate; the cutoff starts settled at 1000 Hz.
    host.activate(48000.0);
    ReferenceEngine reference(48000.0f);
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input)));
    // No settling here: samples have already run at 1000 Hz, so both sides must glide from there
    // to 20000 Hz. A component that skipped the change would stay at 1000 Hz.
    reference.target(20000.0f);
    EXPECT_EQ(bitsOf(host.run(input, &toTop)), bitsOf(reference.run(input)));
}

TEST(ComponentLifecycle, BeforeAnySetupTheSampleRateIs44100)
{
    ComponentHost host;
    ASSERT_TRUE(host.ready());
    // The steps are made one by one because host.activate would also set a sample rate, and the
    // test needs the rate left alone.
    ASSERT_EQ(host.activateBus(kInput, 1), kResultOk);
    ASSERT_EQ(host.activateBus(kOutput, 1), kResultOk);
    ASSERT_EQ(host.setActive(1), kResultOk);
    ReferenceEngine reference(44100.0f);
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input)));
}

TEST(ComponentLifecycle, BusCountsInformationAndActivation)
{
    ComponentHost host;
    ASSERT_TRUE(host.ready());
    IComponent* c = host.component;
    struct Case {
        MediaType type;
        BusDirection dir;
        int32_t index;
        bool exists;
    };
    const Case cases[] = {
        {kAudio, kInput, 0, true},   {kAudio, kOutput, 0, true},  {kAudio, kOutput, 1, false},
        {kAudio, kInput, -1, false}, {kEvent, kInput, 0, false},  {kEvent, kOutput, 0, false},
        {kAudio, 2, 0, false},       {kAudio, -1, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " dir " << k.dir << " index " << k.index);
        // The count depends only on type and direction. A row such as audio output index 1 is
        // refused although its direction does have one bus, so its exists flag says nothing about
        // the count.
        if (k.index == 0) {
            EXPECT_EQ(ops(c)->getBusCount(c, k.type, k.dir), k.exists ? 1 : 0);
        }
        BusInfo info;
        // The fill shows both kinds of error: a refused call that writes something, and a
        // successful call that leaves part of the record unwritten.
        std::memset(&info, 0xAB, sizeof info);
        const tresult result = ops(c)->getBusInfo(c, k.type, k.dir, k.index, &info);
        EXPECT_EQ(ops(c)->activateBus(c, k.type, k.dir, k.index, 1), k.exists ? kResultOk : kInvalidArgument);
        if (!k.exists) {
            EXPECT_EQ(result, kInvalidArgument);
            BusInfo untouched;
            std::memset(&untouched, 0xAB, sizeof untouched);
            EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
            continue;
        }
        ASSERT_EQ(result, kResultOk);
        BusInfo expected;
        // Cleared with memset so that every byte is defined, including any padding, since the
        // whole record is compared with memcmp.
        std::memset(&expected, 0, sizeof expected);
        expected.mediaType = kAudio;
        expected.direction = k.dir;
        expected.channelCount = 1;
        const char16_t* name = k.dir == kInput ? u"Input" : u"Output";
        // Copies the characters without a terminator, 10 bytes for "Input"; the zeros already
        // there end the name.
        std::memcpy(expected.name, name, std::char_traits<char16_t>::length(name) * sizeof(char16_t));
        expected.busType = kMain;
        expected.flags = kDefaultActive;
        EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0) << "the whole record, name zero-filled";
    }
}

TEST(ComponentLifecycle, OnlyOneMonoInputAndOneMonoOutputIsAccepted)
{
    ComponentHost host;
    ASSERT_TRUE(host.ready());
    IAudioProcessor* p = host.processor;
    // Two elements, so that the case with two inputs points at a real array of that length.
    SpeakerArrangement mono[2] = {kSpeakerArrMono, kSpeakerArrMono};
    SpeakerArrangement stereo[1] = {kSpeakerArrStereo};
    struct Case {
        SpeakerArrangement* ins;
        int32_t numIns;
        SpeakerArrangement* outs;
        int32_t numOuts;
        tresult expected;
    };
    // Two kinds of refusal are told apart: malformed arguments give kInvalidArgument, while
    // well-formed but unsupported layouts give kResultFalse. Null arrays with zero counts are
    // well-formed, so the last row expects kResultFalse.
    const Case cases[] = {
        {mono, 1, mono, 1, kResultOk},
        {mono, 2, mono, 1, kResultFalse},         // two inputs
        {mono, 1, stereo, 1, kResultFalse},       // a stereo output
        {stereo, 1, mono, 1, kResultFalse},       // a stereo input
        {mono, 0, mono, 0, kResultFalse},         // no buses at all
        {mono, -1, mono, 1, kInvalidArgument},    // negative counts
        {mono, 1, mono, -1, kInvalidArgument},
        {nullptr, 1, mono, 1, kInvalidArgument},  // missing arrays with nonzero counts
        {mono, 1, nullptr, 1, kInvalidArgument},
        {nullptr, 0, nullptr, 0, kResultFalse},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ops(p)->setBusArrangements(p, k.ins, k.numIns, k.outs, k.numOuts), k.expected)
            << k.numIns << " inputs, " << k.numOuts << " outputs";

    struct Query {
        BusDirection dir;
        int32_t index;
        bool exists;
    };
    const Query queries[] = {{kInput, 0, true}, {kOutput, 0, true}, {kOutput, 1, false}, {kInput, -1, false},
                             {2, 0, false}};
    for (const Query& q : queries) {
        // A marker value: a refused query must leave it in place.
        SpeakerArrangement arr = 12345;
        EXPECT_EQ(ops(p)->getBusArrangement(p, q.dir, q.index, &arr), q.exists ? kResultOk : kInvalidArgument);
        EXPECT_EQ(arr, q.exists ? kSpeakerArrMono : 12345u) << "dir " << q.dir << " index " << q.index;
    }
}

TEST(ComponentLifecycle, FixedAnswersAndUnsupportedOperations)
{
    ComponentHost host;
    ASSERT_TRUE(host.ready());
    IComponent* c = host.component;
    IAudioProcessor* p = host.processor;
    EXPECT_EQ(ops(p)->canProcessSampleSize(p, kSample32), kResultOk);
    EXPECT_EQ(ops(p)->canProcessSampleSize(p, kSample64), kNotImplemented);
    EXPECT_EQ(ops(p)->canProcessSampleSize(p, 2), kNotImplemented);
    EXPECT_EQ(ops(p)->getLatencySamples(p), 0u);
    EXPECT_EQ(ops(p)->getTailSamples(p), 0u);
    EXPECT_EQ(ops(p)->setProcessing(p, 1), kNotImplemented);
    EXPECT_EQ(ops(p)->setProcessing(p, 0), kNotImplemented);
    EXPECT_EQ(ops(c)->setIoMode(c, 0), kNotImplemented);
    // Sevens mark both records, so the checks below can tell that the refused call wrote to
    // neither.
    RoutingInfo in{7, 7, 7}, out{7, 7, 7};
    EXPECT_EQ(ops(c)->getRoutingInfo(c, &in, &out), kNotImplemented);
    EXPECT_TRUE(in.mediaType == 7 && in.busIndex == 7 && in.channel == 7);
    EXPECT_TRUE(out.mediaType == 7 && out.busIndex == 7 && out.channel == 7);

    void* obj = nullptr;
    ASSERT_EQ(ops(c)->base.unknown.queryInterface(c, Steinberg_Vst_IProcessContextRequirements_iid.data(), &obj),
              kResultOk);
    auto* requirements = static_cast<IProcessContextRequirements*>(obj);
    EXPECT_EQ(requirements->lpVtbl->getProcessContextRequirements(requirements), 0u);
    // Gives back the reference that the successful query added; the host still holds its own.
    requirements->lpVtbl->unknown.release(requirements);

    // The controller named is the class the factory creates as the controller.
    TUID cid;
    std::memset(cid, 0, sizeof cid);
    ASSERT_EQ(ops(c)->getControllerClassId(c, cid), kResultOk);
    EXPECT_EQ(std::vector<char>(cid, cid + 16), factoryClassId(1));
    // A missing pointer here gives kResultFalse, unlike the calls in the next test, which give
    // kInvalidArgument.
    EXPECT_EQ(ops(c)->getControllerClassId(c, nullptr), kResultFalse);
}

TEST(ComponentLifecycle, MissingResultPointersAreInvalidArguments)
{
    ComponentHost host;
    ASSERT_TRUE(host.ready());
    IComponent* c = host.component;
    IAudioProcessor* p = host.processor;
    // Bus 0 exists in both directions, so the null pointer is the only reason left for a refusal.
    EXPECT_EQ(ops(c)->getBusInfo(c, kAudio, kInput, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(ops(c)->getBusInfo(c, kAudio, kOutput, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(ops(p)->getBusArrangement(p, kInput, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(ops(p)->getBusArrangement(p, kOutput, 0, nullptr), kInvalidArgument);
    // The counts must be nonzero: null arrays with zero counts would give kResultFalse instead.
    EXPECT_EQ(ops(p)->setBusArrangements(p, nullptr, 1, nullptr, 1), kInvalidArgument);
    EXPECT_EQ(ops(p)->setupProcessing(p, nullptr), kInvalidArgument);
    EXPECT_EQ(ops(c)->base.unknown.queryInterface(c, Steinberg_FUnknown_iid.data(), nullptr), kInvalidArgument);
}

TEST(ComponentLifecycle, ActivationTakesTheBusFlagsAsTheyAreAtThatMoment)
{
    ComponentHost host;
    ASSERT_TRUE(host.ready());
    // Set up by hand because host.activate would turn on both buses, and this test needs the
    // output left off.
    ASSERT_EQ(host.setupProcessing(48000.0), kResultOk);
    ASSERT_EQ(host.activateBus(kInput, 1), kResultOk);
    ASSERT_EQ(host.setActive(1), kResultOk); // the output bus is still inactive
    // Silence, the input untouched, and a parameter change still reaches the target.
    ParameterChanges changes;
    changes.add(cutoffId, {{0, normalizedOf(3000.0)}});
    EXPECT_EQ(host.run(input, &changes), std::vector<float>(input.size(), 0.0f));
    // Activating the bus now changes nothing until the next activation.
    ASSERT_EQ(host.activateBus(kOutput, 1), kResultOk);
    EXPECT_EQ(host.run(input), std::vector<float>(input.size(), 0.0f));
    // Activates again with no deactivation in between; this call is what picks up the output flag.
    ASSERT_EQ(host.setActive(1), kResultOk);
    ReferenceEngine reference;
    reference.target(3000.0f);
    reference.activate(48000.0f); // the reset settles the glide on the new target
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input)));
    // Deactivating a bus while active does not stop the filter either.
    ASSERT_EQ(host.activateBus(kInput, 0), kResultOk);
    // The reference is not reset here, so equal bits also show that the filter history ran on
    // across the flag change.
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input)));
}

TEST(ComponentLifecycle, DeactivationKeepsTheFilterStateAndTheNextActivationResetsIt)
{
    ComponentHost host;
    ASSERT_TRUE(host.ready());
    host.activate(48000.0);
    ReferenceEngine reference;
    ParameterChanges changes;
    changes.add(cutoffId, {{0, normalizedOf(8000.0)}});
    // Only 16 samples, so that the block carrying the change ends before the glide to 8000 Hz
    // does.
    const std::vector<float> first(input.begin(), input.begin() + 16);
    EXPECT_EQ(bitsOf(host.run(first)), bitsOf(reference.run(first)));
    // Set after the first block, since the component meets the change at sample 0 of the second.
    // The first block ran at 1000 Hz and leaves history for the later checks.
    reference.target(8000.0f);
    EXPECT_EQ(bitsOf(host.run(first, &changes)), bitsOf(reference.run(first))) << "ends mid-glide";
    ASSERT_EQ(host.setActive(0), kResultOk);
    // The component still filters after setActive(0). A reset at deactivation would drop the
    // history and end the glide early, and the bits would differ.
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input))) << "history and glide carried on";
    ASSERT_EQ(host.setActive(1), kResultOk);
    // Matches the component's activation: the reset settles the cutoff on 8000 Hz and clears the
    // history, so this block starts without a glide.
    reference.activate(48000.0f);
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input))) << "reset again";
}

} // namespace
