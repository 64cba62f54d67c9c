// The edit controller's identity, lifecycle, values, state following and the
// component handler, reached through its function tables as a host does.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vst3/abi/processor.h"
#include "tests/controller_access.h"
#include "host/memory_stream.h"
#include "tests/refused_states.h"

namespace {

// Each test drives one controller that the fixture creates before the body and releases after it.
// Three host objects, two handlers and a context, write their calls to one shared log and count
// the references taken on them. Tests compare the log with the exact sequence they expect, and the
// fixture then checks that the counts are back at zero. A test that makes the last release itself
// has to null the controller pointer, or the fixture would release a freed record. State tests
// feed the controller from memory streams and read the result back as a normalized value.
constexpr double inf = std::numeric_limits<double>::infinity();

// A host object whose every call is logged: "A+" addRef, "A-" release,
// "A?" anything else (the controller must call nothing else).
struct CountingUnknown {
    // Has to stay the first member: the controller receives this object's address as an interface
    // pointer and reads the table pointer from its start. It is untyped because handlers and
    // context use different tables.
    const void* lpVtbl;
    char name;
    int32_t references = 0;
    // One log is shared by all three objects, so the order of calls between them can be checked
    // too, as in "A-" before "B+".
    std::vector<std::string>* log;

    static CountingUnknown* of(void* self) { return static_cast<CountingUnknown*>(self); }
    // The braces build a two-character string, so name 'A' and what '+' give the entry "A+".
    static void note(void* self, char what) { of(self)->log->push_back({of(self)->name, what}); }
    static tresult query(void* self, const TUID, void** obj)
    {
        // Logged as '?', so a query made by the controller would break any comparison with an
        // expected log.
        note(self, '?');
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t addRef(void* self)
    {
        note(self, '+');
        // The count starts at 0, not 1, so it holds just what the controller took. The object
        // belongs to the fixture and is not freed at zero.
        return static_cast<uint32_t>(++of(self)->references);
    }
    static uint32_t release(void* self)
    {
        note(self, '-');
        // One release too many takes the count to -1, which the zero check in TearDown catches.
        return static_cast<uint32_t>(--of(self)->references);
    }
    static tresult edit(void* self, ParamID)
    {
        note(self, '?');
        return kResultOk;
    }
    static tresult perform(void* self, ParamID, ParamValue)
    {
        note(self, '?');
        return kResultOk;
    }
    static tresult restart(void* self, int32_t)
    {
        note(self, '?');
        return kResultOk;
    }
};

// beginEdit and endEdit have the same signature, so one function serves both. These entries return
// success and leave their trace in the log alone.
constexpr IComponentHandlerVtbl countingHandlerVtbl = {
    .unknown = {CountingUnknown::query, CountingUnknown::addRef, CountingUnknown::release},
    .beginEdit = CountingUnknown::edit,
    .performEdit = CountingUnknown::perform,
    .endEdit = CountingUnknown::edit,
    .restartComponent = CountingUnknown::restart,
};
constexpr FUnknownVtbl countingContextVtbl = {CountingUnknown::query, CountingUnknown::addRef,
                                              CountingUnknown::release};

using Log = std::vector<std::string>;

// Owns the controller under test and the host objects it may hold. The host objects are members,
// so they outlive the controller, which is released in TearDown or earlier.
class ControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        controller = createEditController();
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // for null.
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override
    {
        // The release comes before the counts are read, because a handler still held is given back
        // only when the record is freed. A controller reference leaked by a test would keep the
        // record alive and leave that handler's count at 1.
        if (controller != nullptr)
            ops().base.unknown.release(controller);
        // Every reference the controller took has been given back.
        EXPECT_EQ(handlerA.references, 0);
        EXPECT_EQ(handlerB.references, 0);
        EXPECT_EQ(context.references, 0);
    }
    // Reads the table through the controller pointer, so it must not be used once that pointer is
    // null.
    const IEditControllerVtbl& ops() const { return *controller->lpVtbl; }

    // The last release, after which the record is gone.
    uint32_t releaseLast()
    {
        const uint32_t count = ops().base.unknown.release(controller);
        // Keeps TearDown from releasing the freed record a second time.
        controller = nullptr;
        return count;
    }
    tresult initialize() { return ops().base.initialize(controller, contextUnknown()); }
    // The cast works because the object starts with a table pointer, and that table starts with
    // the three FUnknown functions.
    FUnknown* contextUnknown() { return reinterpret_cast<FUnknown*>(&context); }
    IComponentHandler* handler(CountingUnknown& h) { return reinterpret_cast<IComponentHandler*>(&h); }
    tresult setHandler(IComponentHandler* h) { return ops().setComponentHandler(controller, h); }

    double normalized(ParamID id = cutoffId) { return ops().getParamNormalized(controller, id); }
    double normalizedOfPlain(double plain) { return ops().plainParamToNormalized(controller, cutoffId, plain); }
    tresult setComponentState(IBStream* stream) { return ops().setComponentState(controller, stream); }
    tresult setComponentState(float plain)
    {
        // The stream lives for this one call, so the value has to be taken over before the call
        // returns.
        MemoryStream blob(floatBlob(plain));
        return setComponentState(blob.stream());
    }

    IEditController* controller = nullptr;
    Log log;
    CountingUnknown handlerA{&countingHandlerVtbl, 'A', 0, &log};
    CountingUnknown handlerB{&countingHandlerVtbl, 'B', 0, &log};
    CountingUnknown context{&countingContextVtbl, 'C', 0, &log};
};

// Identity and references

void* query(void* object, const StoredUid& iid)
{
    void* answer = nullptr;
    // Any interface pointer can be read this way, since its table starts with the FUnknown
    // functions. Success adds a reference that the caller has to give back.
    const tresult result = (*static_cast<FUnknownVtbl**>(object))->queryInterface(object, iid.data(), &answer);
    EXPECT_EQ(result, kResultOk);
    return answer;
}

const IMidiMappingVtbl& midiOps(void* midiMapping) { return *static_cast<IMidiMapping*>(midiMapping)->lpVtbl; }

TEST_F(ControllerTest, BothInterfacesLeadBackToTheSameObjectAndShareOneCount)
{
    void* midi = query(controller, Steinberg_Vst_IMidiMapping_iid); // count 2
    ASSERT_NE(midi, nullptr);
    // The second interface has its own address inside the same object, so a pointer comparison
    // alone does not show that both belong together.
    EXPECT_NE(midi, static_cast<void*>(controller));
    // Asking for FUnknown gives the same pointer from either side, which is how a host can tell
    // that two interfaces are one object.
    EXPECT_EQ(query(midi, Steinberg_FUnknown_iid), controller);           // 3
    EXPECT_EQ(query(midi, Steinberg_IPluginBase_iid), controller);        // 4
    EXPECT_EQ(query(midi, Steinberg_Vst_IEditController_iid), controller); // 5
    EXPECT_EQ(query(midi, Steinberg_Vst_IMidiMapping_iid), midi);         // 6
    EXPECT_EQ(query(controller, Steinberg_FUnknown_iid), controller);     // 7
    EXPECT_EQ(query(controller, Steinberg_IPluginBase_iid), controller);  // 8

    EXPECT_EQ(ops().base.unknown.addRef(controller), 9u);
    EXPECT_EQ(midiOps(midi).unknown.addRef(midi), 10u);
    EXPECT_EQ(midiOps(midi).unknown.release(midi), 9u);
    // The count is 9 here, so eight releases leave 1. They all go through the controller pointer
    // although some references were handed out through the other one, which works only with a
    // shared count.
    for (uint32_t expected = 8; expected >= 1; --expected)
        EXPECT_EQ(ops().base.unknown.release(controller), expected);
    EXPECT_EQ(midiOps(midi).unknown.release(midi), 0u);
    controller = nullptr;
}

// A handler still held is released when the record goes, which shows the
// moment it is freed.
TEST_F(ControllerTest, TheLastReleaseThroughEitherPointerFreesTheRecord)
{
    for (bool lastThroughMidiMapping : {false, true}) {
        SCOPED_TRACE(lastThroughMidiMapping ? "last release through IMidiMapping" : "last through IEditController");
        // The first round uses the controller from SetUp and frees it, so the second round needs a
        // new one.
        if (controller == nullptr)
            controller = createEditController();
        log.clear();
        ASSERT_EQ(setHandler(handler(handlerA)), kResultOk);
        void* midi = query(controller, Steinberg_Vst_IMidiMapping_iid);
        // The query raised the count to 2, one reference for each pointer. The flag decides which
        // of the two is given back last.
        void* first = lastThroughMidiMapping ? static_cast<void*>(controller) : midi;
        void* last = lastThroughMidiMapping ? midi : static_cast<void*>(controller);
        EXPECT_EQ((*static_cast<FUnknownVtbl**>(first))->release(first), 1u);
        // The handler is still held while one reference remains, so the first release must not add
        // "A-".
        EXPECT_EQ(log, (Log{"A+"}));
        EXPECT_EQ((*static_cast<FUnknownVtbl**>(last))->release(last), 0u);
        controller = nullptr;
        EXPECT_EQ(log, (Log{"A+", "A-"}));
    }
}

TEST_F(ControllerTest, OtherInterfacesAreRefusedThroughEitherPointer)
{
    void* midi = query(controller, Steinberg_Vst_IMidiMapping_iid);
    // The list ends with the controller's own class ID, which names what the factory creates and
    // is not an interface to query for.
    const StoredUid* refused[] = {&Steinberg_Vst_IConnectionPoint_iid, &Steinberg_Vst_IUnitInfo_iid,
                                  &Steinberg_Vst_IEditController2_iid, &Steinberg_Vst_IComponent_iid,
                                  &Steinberg_Vst_IAudioProcessor_iid,  &Steinberg_Vst_IComponentHandler_iid,
                                  &dataControllerCID};
    for (void* object : {static_cast<void*>(controller), midi}) {
        for (const StoredUid* iid : refused) {
            // Starts out non-null, pointing at itself, so the null check below proves that the
            // refusal wrote the pointer.
            void* answer = &answer;
            EXPECT_EQ((*static_cast<FUnknownVtbl**>(object))->queryInterface(object, iid->data(), &answer),
                      kNoInterface);
            EXPECT_EQ(answer, nullptr);
        }
    }
    // The count is unchanged: 2 (the creation and the IMidiMapping query).
    EXPECT_EQ(midiOps(midi).unknown.release(midi), 1u);
}

// Lifecycle and values

TEST_F(ControllerTest, InitializeSetsTheDefaultWhichEveryIdReports)
{
    ASSERT_EQ(initialize(), kResultOk);
    // The getter does not look at the id, so an unknown one gets the cutoff's value and not 0.
    // Bits are compared to rule out even the smallest rounding difference.
    for (ParamID id : {cutoffId, ParamID{0}, ParamID{0xffffffff}})
        EXPECT_EQ(std::bit_cast<uint64_t>(normalized(id)), defaultNormalizedBits) << id;
    EXPECT_EQ(ops().getParameterCount(controller), 1);
    EXPECT_EQ(ops().base.terminate(controller), kResultOk);
    EXPECT_TRUE(log.empty()) << "the context is held without a reference and never called";
}

// A host may ask before initialize: the new record already holds the default.
TEST_F(ControllerTest, BeforeInitializeTheDefaultIsReported)
{
    EXPECT_EQ(std::bit_cast<uint64_t>(normalized()), defaultNormalizedBits);
}

TEST_F(ControllerTest, ASecondInitializeIsRefusedUntilTerminate)
{
    ASSERT_EQ(initialize(), kResultOk);
    // 0.25 is exact in binary and differs from the default, so plain equality tells a kept value
    // from a reset one.
    ASSERT_EQ(ops().setParamNormalized(controller, cutoffId, 0.25), kResultOk);
    EXPECT_EQ(initialize(), kResultFalse);
    EXPECT_EQ(normalized(), 0.25) << "a refused initialize keeps the value";
    EXPECT_EQ(ops().base.terminate(controller), kResultOk);
    EXPECT_EQ(normalized(), 0.25) << "terminate keeps the value";
    // Accepted again because terminate let go of the context. This is also the step that brings
    // back the default, as terminate itself left 0.25 in place.
    EXPECT_EQ(initialize(), kResultOk);
    EXPECT_EQ(normalized(), defaultNormalized);
}

// Minimal hosts initialize with no context: the controller then takes values
// as with any other. With no context kept, a second initialize is not refused
// and starts again from the default.
TEST_F(ControllerTest, InitializeWithoutAContextInitializesAndCanBeRepeated)
{
    ASSERT_EQ(ops().base.initialize(controller, nullptr), kResultOk);
    EXPECT_EQ(ops().setParamNormalized(controller, cutoffId, 0.25), kResultOk);
    EXPECT_EQ(normalized(), 0.25);
    // A state is taken as well as a direct set, so neither way of changing the value depends on a
    // context.
    MemoryStream blob(floatBlob(440.0f));
    EXPECT_EQ(ops().setComponentState(controller, blob.stream()), kResultOk);
    EXPECT_EQ(normalized(), normalizedOf(440.0));
    EXPECT_EQ(ops().base.initialize(controller, nullptr), kResultOk);
    EXPECT_EQ(normalized(), defaultNormalized);
}

TEST_F(ControllerTest, SetParamNormalizedKeepsTheClampedValue)
{
    ASSERT_EQ(initialize(), kResultOk);
    // Values outside 0 to 1 are moved to the nearer end and still answered with success: 1.5 and
    // infinity both become 1.0, -0.5 becomes 0.0.
    struct {
        double set, reported;
    } const cases[] = {{0.5, 0.5}, {1.5, 1.0}, {-0.5, 0.0}, {1.0, 1.0}, {0.0, 0.0}, {inf, 1.0}, {-inf, 0.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ops().setParamNormalized(controller, cutoffId, c.set), kResultOk);
        EXPECT_EQ(normalized(), c.reported) << "set " << c.set;
    }
}

TEST_F(ControllerTest, SetParamNormalizedRefusesOtherIds)
{
    ASSERT_EQ(initialize(), kResultOk);
    ASSERT_EQ(ops().setParamNormalized(controller, cutoffId, 0.25), kResultOk);
    // The ids next to the cutoff's show that the whole id is compared. 0.75 is a valid value, so
    // the id is the only ground for refusal.
    for (ParamID id : {ParamID{0}, cutoffId - 1, cutoffId + 1, ParamID{0xcd6f566a}}) {
        EXPECT_EQ(ops().setParamNormalized(controller, id, 0.75), kResultFalse) << id;
        EXPECT_EQ(normalized(), 0.25) << id;
    }
}

TEST_F(ControllerTest, ParameterInfoDescribesTheCutoff)
{
    ParameterInfo info;
    // Filling the record with a pattern first makes any field the controller fails to write stand
    // out.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(ops().getParameterInfo(controller, 0, &info), kResultOk);
    EXPECT_EQ(info.id, cutoffId);
    // Builds the full 128 units expected in a text field: "Cutoff" is 6 units followed by 122
    // zeros. Leftover pattern after the terminator would therefore fail the comparison.
    auto field = [](const char16_t* text) {
        std::u16string units(text);
        units.resize(128, u'\0'); // every unit after the text is 0
        return units;
    };
    EXPECT_EQ(std::u16string(info.title, 128), field(u"Cutoff"));
    EXPECT_EQ(std::u16string(info.shortTitle, 128), field(u"Cutoff"));
    EXPECT_EQ(std::u16string(info.units, 128), field(u"Hz"));
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(std::bit_cast<uint64_t>(info.defaultNormalizedValue), defaultNormalizedBits);
    EXPECT_EQ(info.unitId, kRootUnitId);
    EXPECT_EQ(info.flags, kCanAutomate);

    // One parameter exists, so index 0 alone is valid. The extremes cover negative and very large
    // indexes.
    for (int32_t index : {1, -1, 2, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        ParameterInfo untouched;
        std::memset(&untouched, 0xAB, sizeof untouched);
        ParameterInfo refused = untouched;
        EXPECT_EQ(ops().getParameterInfo(controller, index, &refused), kResultFalse) << index;
        // Comparing the whole record shows that a refused call leaves the host's memory as it was.
        EXPECT_EQ(std::memcmp(&refused, &untouched, sizeof refused), 0) << index;
    }
}

// State following

TEST_F(ControllerTest, ComponentStateIsFollowedClamped)
{
    ASSERT_EQ(initialize(), kResultOk);
    // The limits are 20 and 20000 Hz. A state of 25000 is kept as 20000 and one of 5 as 20, while
    // the limits themselves pass unchanged.
    struct {
        float blob;
        double kept;
    } const cases[] = {{25000.0f, 20000.0}, {5.0f, 20.0},  {440.0f, 440.0}, {static_cast<float>(inf), 20000.0},
                       {-static_cast<float>(inf), 20.0}, {20.0f, 20.0}, {20000.0f, 20000.0}, {-1.0f, 20.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(setComponentState(c.blob), kResultOk) << c.blob;
        // The expected value comes from the controller's own conversion, so this checks the
        // clamping and not the mapping.
        EXPECT_EQ(normalized(), normalizedOfPlain(c.kept)) << c.blob;
    }
}

TEST_F(ControllerTest, ComponentStateUsesTheFirstFourBytesFromTheStreamsStart)
{
    ASSERT_EQ(initialize(), kResultOk);
    // The second value, 25000, would be clamped to 20000 if it were used, so it cannot be mistaken
    // for 440.
    std::vector<uint8_t> eight = floatBlob(440.0f);
    for (uint8_t byte : floatBlob(25000.0f))
        eight.push_back(byte);
    MemoryStream longer(eight);
    EXPECT_EQ(setComponentState(longer.stream()), kResultOk);
    EXPECT_EQ(normalized(), normalizedOfPlain(440.0));

    MemoryStream atItsEnd(floatBlob(5000.0f));
    // Position 4 is the end of a four-byte stream. Reading from there would find nothing, so
    // success means the controller went back to the start first.
    atItsEnd.position = 4;
    EXPECT_EQ(setComponentState(atItsEnd.stream()), kResultOk);
    EXPECT_EQ(normalized(), normalizedOfPlain(5000.0));
}

TEST_F(ControllerTest, UnusableComponentStateIsRefusedAndKeepsTheValue)
{
    ASSERT_EQ(initialize(), kResultOk);
    // Moves the value off the default, so that a refusal which reset it would show.
    ASSERT_EQ(setComponentState(440.0f), kResultOk);
    const double kept = normalized();

    for (const RefusedState& c : refusedStates()) {
        MemoryStream stream(c.bytes);
        // Some cases need the stream itself altered and not just its bytes. That has to happen
        // before the controller reads it.
        if (c.spoil != nullptr)
            c.spoil(stream);
        EXPECT_EQ(setComponentState(stream.stream()), kResultFalse) << c.name;
        EXPECT_EQ(normalized(), kept) << c.name;
    }
    // A null literal cannot become a float, so this picks the overload that takes a stream.
    EXPECT_EQ(setComponentState(nullptr), kResultFalse);
    EXPECT_EQ(normalized(), kept);
}

TEST_F(ControllerTest, TheControllerHasNoStateOfItsOwn)
{
    MemoryStream stream(floatBlob(440.0f));
    EXPECT_EQ(ops().setState(controller, stream.stream()), kNotImplemented);
    EXPECT_EQ(ops().getState(controller, stream.stream()), kNotImplemented);
    // The return code alone would not show whether the stream was touched. The counters, bytes and
    // position do.
    EXPECT_EQ(stream.reads, 0);
    EXPECT_EQ(stream.writes, 0);
    EXPECT_EQ(stream.bytes, floatBlob(440.0f));
    EXPECT_EQ(stream.position, 0);
}

// The component handler

TEST_F(ControllerTest, HandlerReferencesFollowTheHeldHandler)
{
    struct Step {
        CountingUnknown* handler; // null: pass a null handler
        Log calls;
    };
    // Setting the held handler again logs nothing, so no second reference is taken. On a change
    // from A to B the old one is released before the new one is referenced.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"same handler twice", {{&handlerA, {"A+"}}, {&handlerA, {}}}},
        {"A replaced by B", {{&handlerA, {"A+"}}, {&handlerB, {"A-", "B+"}}}},
        {"null releases", {{&handlerA, {"A+"}}, {nullptr, {"A-"}}, {nullptr, {}}}},
        {"null while none is held", {{nullptr, {}}}},
    };
    for (const auto& c : cases) {
        for (const Step& step : c.steps) {
            // Cleared before each step, so the log holds the calls of that step alone.
            log.clear();
            EXPECT_EQ(setHandler(step.handler != nullptr ? handler(*step.handler) : nullptr), kResultOk)
                << c.name;
            EXPECT_EQ(log, step.calls) << c.name;
        }
        // Drops whatever the case left held, so the next one starts with no handler.
        setHandler(nullptr);
    }
}

TEST_F(ControllerTest, AHandlerHeldAtTerminateIsReleasedOnce)
{
    ASSERT_EQ(initialize(), kResultOk);
    ASSERT_EQ(setHandler(handler(handlerA)), kResultOk);
    EXPECT_EQ(ops().base.terminate(controller), kResultOk);
    EXPECT_EQ(log, (Log{"A+", "A-"}));
    // Terminate has already let go of the handler, so a null here finds nothing to release, and
    // neither does the last release below.
    EXPECT_EQ(setHandler(nullptr), kResultOk);
    EXPECT_EQ(releaseLast(), 0u);
    EXPECT_EQ(log, (Log{"A+", "A-"}));
}

TEST_F(ControllerTest, AHandlerSetAgainAfterTerminateIsReleasedWithTheRecord)
{
    ASSERT_EQ(initialize(), kResultOk);
    ASSERT_EQ(setHandler(handler(handlerA)), kResultOk);
    ASSERT_EQ(ops().base.terminate(controller), kResultOk);
    // Terminate does not stop the controller from accepting a handler. With no second terminate,
    // the last release has to give this one back.
    ASSERT_EQ(setHandler(handler(handlerA)), kResultOk);
    EXPECT_EQ(releaseLast(), 0u);
    EXPECT_EQ(log, (Log{"A+", "A-", "A+", "A-"}));
}

// No editor, no MIDI mapping

TEST_F(ControllerTest, NoViewAndNoMidiControllerIsMapped)
{
    EXPECT_EQ(ops().createView(controller, "editor"), nullptr);
    EXPECT_EQ(ops().createView(controller, nullptr), nullptr);

    void* midi = query(controller, Steinberg_Vst_IMidiMapping_iid);
    // Mixes ordinary inputs with negative and very large ones, since the answer is the same for
    // all of them.
    struct {
        int32_t bus;
        int16_t channel;
        CtrlNumber number;
    } const inputs[] = {{0, 0, 0}, {0, 0, 7}, {0, 15, 127}, {1, 3, 74}, {-1, -1, -1}, {0, 0, 129}, {INT32_MAX, 16, 32767}};
    for (const auto& in : inputs) {
        // A recognizable value that must survive the call, because a refusal does not write the
        // id.
        ParamID id = 0x12345678;
        EXPECT_EQ(midiOps(midi).getMidiControllerAssignment(midi, in.bus, in.channel, in.number, &id),
                  kInvalidArgument);
        EXPECT_EQ(id, 0x12345678u);
    }
    // Gives back the query's reference, so that the release in TearDown is the last one.
    midiOps(midi).unknown.release(midi);
}

} // namespace
