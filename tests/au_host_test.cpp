// The Audio Unit's Linux stand-in, driven as auval drives a unit, against the
// block-edge model (tests/edge_model.h) and the CoreFoundation stand-in's
// counts: opening and closing, every property's size, writability and
// refusals, formats, renders at many rates and slice sizes, the slice limit,
// the input from a callback or a connection, Reset, the parameter's values,
// times and texts, ClassInfo into a fresh instance, listeners and render
// notifications, and SetParameter from another thread during Render. After
// every test each CF object made is freed.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "au/abi/system.h"
#include "host/au_host.h"
#include "shared/plugin_description.h"
#include "tests/edge_model.h"
#include "tests/support/test_support.h"

namespace {

// Loads the bundle on first use and hands the same module to every test, so it is opened once per
// process. A failed load leaves factory() null: the failure is reported here, the reference is
// returned all the same, and the next call tries again. Callers therefore check factory() before
// they use the module, as SetUp does.
AuModule& module()
{
    static AuModule loaded;
    if (loaded.factory() == nullptr) {
        EXPECT_TRUE(loaded.load(QV_AU_BUNDLE)) << loaded.error();
    }
    return loaded;
}

class AuHost : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(module().factory(), nullptr);
        // Counted after module() has loaded the bundle, so that objects which live as long as the
        // module are not charged to the first test that happens to load it.
        liveBefore = macShimLiveObjects();
    }
    // Runs once the test body has returned and its local AuInstance objects are destroyed, so
    // strings and presets a unit held for itself must be released by then too.
    void TearDown() override { EXPECT_EQ(macShimLiveObjects(), liveBefore) << "CF objects left unreleased"; }
    int64_t liveBefore = 0;
};

constexpr AudioStreamBasicDescription monoAt(double rate)
{
    // One packet is one frame of one 32-bit float: 4 bytes per packet, 1 frame per packet, 4 bytes
    // per frame, 1 channel, 32 bits, and a reserved field of 0. The rate is the one field that
    // varies.
    return {rate, kAudioFormatLinearPCM, kAudioFormatFlagsCanonical, 4, 1, 4, 1, 32, 0};
}

// The model's output of one slice, with the changes at its edges.
std::vector<float> modelSlice(EdgeModel& model, const float* in, uint32_t frames, const std::vector<double>& atStart = {},
                              const std::vector<double>& after = {})
{
    // Moves the model on by one slice in the order of the block-edge rule: changes at the start,
    // the samples, then the changes that act after the last sample. The model keeps its history
    // and glide between calls, so a test calls this once for each slice the unit renders, even
    // where it drops the result; a skipped call would shift every later comparison.
    std::vector<float> out(frames);
    model.blockStart();
    for (double hz : atStart)
        model.change(hz);
    model.run(in, out.data(), static_cast<int32_t>(frames));
    for (double hz : after)
        model.change(hz);
    return out;
}

std::vector<float> render(AuInstance& unit, const float* in, uint32_t frames)
{
    // Filled with 99 beforehand, so that a frame the unit leaves unwritten shows up as a
    // difference from the model instead of passing as silence.
    std::vector<float> out(frames, 99.0f);
    // An EXPECT, since googletest's ASSERT macros need a function returning void. After a failure
    // the buffer is still returned, and the caller's comparison goes on with whatever it holds.
    EXPECT_EQ(unit.process(in, out.data(), frames), noErr);
    return out;
}

std::string textOf(CFStringRef text)
{
    // Room for 255 bytes and the terminator. A text that does not fit or convert reads
    // "(unreadable)", which then fails the caller's comparison with a clear message. The string is
    // borrowed: releasing it stays with the caller.
    char buffer[256] = "";
    return CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "(unreadable)";
}

TEST_F(AuHost, OpensWithItsOwnDescriptionAndLooksUpEveryMethod)
{
    AudioComponentDescription other = module().description();
    // Flipping the lowest bit of the subtype gives a description that is wrong in this one field
    // alone, so the null from the factory shows that the subtype is compared.
    other.componentSubType ^= 1;
    EXPECT_EQ(module().factory()(&other), nullptr);
    AuInstance unit(module());
    ASSERT_TRUE(unit.open());
    EXPECT_EQ(unit.unit()->reserved, nullptr);
    // Every selector in this list must lead to a method. The next list holds the gaps between
    // them, 0, numbers past the last one and a negative one; all of those must give null rather
    // than some neighbour's method.
    for (int16_t selector : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18})
        EXPECT_NE(unit.lookup(selector), nullptr) << selector;
    for (int16_t selector : {0, 8, 12, 13, 19, 20, 21, 99, -1})
        EXPECT_EQ(unit.lookup(selector), nullptr) << selector;
}

// One question to getPropertyInfo and its answer. For the parameter info property the element
// carries the parameter's id, not a bus number. Size and writability count only where status is
// noErr; the refusal rows fill them with 0 and false.
struct PropertyCase {
    const char* description;
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    OSStatus status;
    uint32_t size;
    bool writable;
};

// googletest finds this overload by the argument's type and prints the description in failure
// messages, instead of the struct's raw bytes.
void PrintTo(const PropertyCase& c, std::ostream* out) { *out << c.description; }

// The sizes are those of the 64-bit structures. A connection is an 8-byte pointer and two 4-byte
// bus numbers, 16 in all; a text request is a 4-byte id, 4 bytes of padding and two pointers, 24.
// A parameter list takes 4 bytes per parameter, hence 4 in the global scope and 0 in the input
// scope, which is an answer and not an error.
const PropertyCase propertyCases[] = {
    {"class info", kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, noErr, 8, true},
    {"connection", kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, noErr, 16, true},
    {"input rate", kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 0, noErr, 8, true},
    {"output rate", kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, noErr, 8, true},
    {"parameters", kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, noErr, 4, false},
    {"no input parameters", kAudioUnitProperty_ParameterList, kAudioUnitScope_Input, 0, noErr, 0, false},
    {"cutoff info", kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, cutoffId, noErr, 104, false},
    {"unknown parameter info", kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0,
     kAudioUnitErr_InvalidParameter, 0, false},
    {"input format", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, noErr, 40, true},
    {"output format", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, noErr, 40, true},
    {"no global format", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidScope, 0,
     false},
    {"no second input", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 1, kAudioUnitErr_InvalidElement, 0,
     false},
    {"no group scope", kAudioUnitProperty_StreamFormat, 3, 0, kAudioUnitErr_InvalidScope, 0, false},
    {"element count", kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, noErr, 4, false},
    {"latency", kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, noErr, 8, false},
    {"channels", kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, noErr, 4, false},
    {"slice limit", kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, noErr, 4, true},
    {"tail", kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, noErr, 8, false},
    {"bypass", kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, noErr, 4, true},
    {"last render error", kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, noErr, 4, false},
    {"render callback", kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, noErr, 16, true},
    {"no output callback", kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Output, 0,
     kAudioUnitErr_InvalidScope, 0, false},
    {"present preset", kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, noErr, 16, true},
    {"text of a value", kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0, noErr, 24, false},
    {"value of a text", kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, 0, noErr, 24, false},
    {"context name", kAudioUnitProperty_ContextName, kAudioUnitScope_Global, 0, noErr, 8, true},
    {"buffer allocation", kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Input, 0, noErr, 4, true},
    {"no factory presets", 24, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
    {"no view", 31, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
    {"unknown", 9999, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
};

// Built on AuHost, so the count of live CF objects is checked after each row of the table, not
// just once at the end.
class AuProperty : public AuHost, public testing::WithParamInterface<PropertyCase> {};

TEST_P(AuProperty, HasItsSizeWritabilityAndRefusals)
{
    const PropertyCase& c = GetParam();
    AuInstance unit(module());
    ASSERT_TRUE(unit.open());
    // Neither start value is a possible answer (no row has 12345 bytes, and a Boolean is 0 or 1),
    // so an output the unit forgot to write is noticed.
    uint32_t size = 12345;
    Boolean writable = 7;
    EXPECT_EQ(unit.getPropertyInfo(c.id, c.scope, c.element, &size, &writable), c.status);
    // A host may ask merely whether a property exists. Null output pointers must be accepted and
    // must not change the status.
    EXPECT_EQ(unit.getPropertyInfo(c.id, c.scope, c.element, nullptr, nullptr), c.status);
    if (c.status != noErr)
        return;
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(writable, c.writable ? 1 : 0);
    if (!c.writable) {
        const uint64_t value = 0;
        // The size given is the property's own, which leaves being read-only as the reason for the
        // refusal.
        EXPECT_EQ(unit.setProperty(c.id, c.scope, c.element, &value, c.size), kAudioUnitErr_PropertyNotWritable);
    } else {
        const uint8_t value[64] = {};
        // One byte more than the property takes. The largest writable property here is the 40-byte
        // format, so 41 bytes still lie within the 64 of the buffer.
        EXPECT_EQ(unit.setProperty(c.id, c.scope, c.element, value, c.size + 1), kAudioUnitErr_InvalidPropertyValue);
    }
    // A property of size 0, such as the input scope's parameter list, is passed over: it has no
    // smaller room to offer, and 0 - 1 would wrap to 4294967295.
    if (c.size > 0) {
        uint8_t value[128] = {};
        uint32_t room = c.size - 1;
        // Which error comes back is left open; what matters is that a buffer one byte short is not
        // reported as filled.
        EXPECT_NE(unit.getProperty(c.id, c.scope, c.element, value, &room), noErr) << "too little room";
    }
}

// googletest wants names that are unique within the suite and made of letters, digits and
// underscores. They are derived from the descriptions, so two rows must not share one.
INSTANTIATE_TEST_SUITE_P(AuHost, AuProperty, testing::ValuesIn(propertyCases),
                         [](const auto& info) { return caseNameOf(info.param.description); });

TEST_F(AuHost, ReadOnlyPropertiesSayWhatTheUnitIs)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open());
    // Starts at -1 so that a latency of 0 has to come from the unit and cannot be the variable's
    // own initial value.
    Float64 seconds = -1;
    EXPECT_EQ(unit.get(kAudioUnitProperty_Latency, kAudioUnitScope_Global, &seconds), noErr);
    EXPECT_EQ(seconds, 0.0);
    EXPECT_EQ(unit.get(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, &seconds), noErr);
    EXPECT_EQ(seconds, 0.0);
    AUChannelInfo channels{};
    EXPECT_EQ(unit.get(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, &channels), noErr);
    EXPECT_EQ(channels.inChannels, 1);
    EXPECT_EQ(channels.outChannels, 1);
    uint32_t count = 0;
    EXPECT_EQ(unit.get(kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, &count), noErr);
    EXPECT_EQ(count, 1u);
    AudioUnitParameterID id = 0;
    EXPECT_EQ(unit.get(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, &id), noErr);
    EXPECT_EQ(id, cutoffId);
    AudioStreamBasicDescription format{};
    EXPECT_EQ(unit.get(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, &format), noErr);
    const AudioStreamBasicDescription byDefault = monoAt(44100.0);
    // The structure is a double and eight 32-bit fields, 40 bytes without padding, so comparing
    // memory compares exactly the fields, the reserved one included.
    EXPECT_EQ(std::memcmp(&format, &byDefault, sizeof format), 0) << "the default: mono Float32 at 44100 Hz";

    AudioUnitParameterInfo info{};
    uint32_t size = sizeof info;
    // Goes through getProperty, which takes an element, because here the element is the
    // parameter's id; the shorter get has no argument for it.
    ASSERT_EQ(unit.getProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, cutoffId, &info, &size), noErr);
    // The name is read but not released. The flags checked below lack the bit that would hand it
    // to the caller, and releasing it here would take away a reference the unit still counts on.
    EXPECT_EQ(textOf(info.cfNameString), "Cutoff");
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Hertz);
    EXPECT_EQ(info.minValue, 20.0f);
    EXPECT_EQ(info.maxValue, 20000.0f);
    EXPECT_EQ(info.defaultValue, 1000.0f);
    EXPECT_EQ(info.flags, 0xC8400000u) << "readable, writable, logarithmic, named by a CF string the unit keeps";
    // The old fixed-size name field stays empty; the name travels in the CF string alone.
    EXPECT_EQ(info.name[0], '\0');
}

struct FormatCase {
    const char* description;
    AudioStreamBasicDescription format;
    OSStatus status;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.description; }

// Takes the format by value and alters one 32-bit field, picked by a pointer to member, so that a
// row built with it differs from an accepted format in that field alone. The rate is a double and
// does not fit the pointer type; rows about rates go through monoAt.
AudioStreamBasicDescription changed(AudioStreamBasicDescription f, uint32_t AudioStreamBasicDescription::*field,
                                    uint32_t value)
{
    f.*field = value;
    return f;
}

// Rates are not held to a list of usual ones: 22.5 Hz is accepted, while 0 and NaN are refused.
// Interleaved data is refused although a single channel would have the same layout in memory
// either way: the flags must match, not just the bytes.
const FormatCase formatCases[] = {
    {"mono at 11025 Hz", monoAt(11025.0), noErr},
    {"mono at 192000 Hz", monoAt(192000.0), noErr},
    {"mono at 22.5 Hz", monoAt(22.5), noErr},
    {"two channels", changed(monoAt(48000.0), &AudioStreamBasicDescription::mChannelsPerFrame, 2),
     kAudioUnitErr_FormatNotSupported},
    {"interleaved", changed(monoAt(48000.0), &AudioStreamBasicDescription::mFormatFlags, 0x9),
     kAudioUnitErr_FormatNotSupported},
    {"big endian", changed(monoAt(48000.0), &AudioStreamBasicDescription::mFormatFlags, 0x2B),
     kAudioUnitErr_FormatNotSupported},
    {"16-bit integers", {48000.0, kAudioFormatLinearPCM, 0x2C, 2, 1, 2, 1, 16, 0}, kAudioUnitErr_FormatNotSupported},
    {"not linear PCM", changed(monoAt(48000.0), &AudioStreamBasicDescription::mFormatID, 0x61616320),
     kAudioUnitErr_FormatNotSupported},
    {"no rate", monoAt(0.0), kAudioUnitErr_FormatNotSupported},
    {"a rate that is no number", monoAt(NAN), kAudioUnitErr_FormatNotSupported},
};

class AuFormat : public AuHost, public testing::WithParamInterface<FormatCase> {};

TEST_P(AuFormat, OnlyMonoFloatIsTaken)
{
    const FormatCase& c = GetParam();
    AuInstance unit(module());
    ASSERT_TRUE(unit.open());
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        EXPECT_EQ(unit.set(kAudioUnitProperty_StreamFormat, scope, c.format), c.status);
        AudioStreamBasicDescription kept{};
        EXPECT_EQ(unit.get(kAudioUnitProperty_StreamFormat, scope, &kept), noErr);
        // After a refusal the scope must still hold the default of a freshly opened unit. The
        // expected format is thus never the NaN or zero rate that was offered.
        const AudioStreamBasicDescription expected = c.status == noErr ? c.format : monoAt(44100.0);
        EXPECT_EQ(std::memcmp(&kept, &expected, sizeof kept), 0) << "a refused format changes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(AuHost, AuFormat, testing::ValuesIn(formatCases),
                         [](const auto& info) { return caseNameOf(info.param.description); });

TEST_F(AuHost, FormatsAreFixedWhileInitializedAndMustAgree)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open());
    // Sets the input alone. Each scope keeps its own format, and the disagreement is accepted
    // here; it is Initialize that refuses it.
    ASSERT_EQ(unit.set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, monoAt(48000.0)), noErr);
    EXPECT_EQ(unit.initialize(), kAudioUnitErr_FormatNotSupported) << "input at 48000 Hz, output at 44100 Hz";
    // The sample rate property changes the rate within the output's format and leaves the other
    // fields, which is enough to make both sides agree.
    ASSERT_EQ(unit.set(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, Float64{48000.0}), noErr);
    ASSERT_EQ(unit.initialize(), noErr);
    EXPECT_EQ(unit.set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, monoAt(96000.0)),
              kAudioUnitErr_Initialized);
    // While the unit is initialized a format is refused for being different, not for being set at
    // all, so a host that repeats the present one gets noErr.
    EXPECT_EQ(unit.set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, monoAt(48000.0)), noErr)
        << "the same format again";
    EXPECT_EQ(unit.uninitialize(), noErr);
    // Once uninitialized, the unit takes a new rate again, even though input and output disagree
    // until the next Initialize.
    EXPECT_EQ(unit.set(kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, Float64{96000.0}), noErr);
}

struct RenderCase {
    double rate;
    uint32_t slice;
};

class AuRender : public AuHost, public testing::WithParamInterface<RenderCase> {};

// Compares bits, not values within a tolerance: the unit has to run the same arithmetic as the
// model, and even a zero of the other sign would count as a difference.
TEST_P(AuRender, GivesTheModelsBits)
{
    const RenderCase c = GetParam();
    AuInstance unit(module());
    // The limit of 4096 frames is the largest slice in renderCases, so one setting serves every
    // case.
    ASSERT_TRUE(unit.open() && unit.start(c.rate, 4096));
    EdgeModel model;
    model.activate(static_cast<float>(c.rate));
    // Four slices, so that filter history and glide have to carry across three slice boundaries.
    const std::vector<float> input = noise(4 * c.slice, 17);
    ASSERT_EQ(unit.setParameter(cutoffId, 3000.0f, 0), noErr); // before the first frame: at once
    for (uint32_t at = 0; at < input.size(); at += c.slice) {
        // The change belongs to the first slice alone. The model takes it at that block's start,
        // right after activation, where a new cutoff jumps instead of gliding; the later slices
        // get no changes.
        const std::vector<float> expected = modelSlice(model, &input[at], c.slice, at == 0 ? std::vector<double>{3000.0}
                                                                                          : std::vector<double>{});
        EXPECT_EQ(bitsOf(render(unit, &input[at], c.slice)), bitsOf(expected)) << "at frame " << at;
    }
}

// Six rates by four slice sizes make 24 cases. 137 is odd and no power of two, so it catches code
// that counts on round block sizes; 4096 fills the limit exactly.
std::vector<RenderCase> renderCases()
{
    std::vector<RenderCase> cases;
    for (double rate : {11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
        for (uint32_t slice : {512u, 64u, 137u, 4096u})
            cases.push_back({rate, slice});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AuHost, AuRender, testing::ValuesIn(renderCases()), [](const auto& info) {
    // Gives names such as 44100Hz_137. The rates are whole numbers, so the cast loses nothing and
    // the names stay distinct.
    return std::to_string(static_cast<int>(info.param.rate)) + "Hz_" + std::to_string(info.param.slice);
});

TEST_F(AuHost, TheSliceLimitHoldsAndMayChangeBetweenRenders)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open() && unit.start(48000.0, 512));
    EdgeModel model;
    model.activate(48000.0f);
    // Input for the two renders that succeed, 512 and then 4096 frames. The refused one in between
    // reads from the start of the same noise and uses none of it up.
    const std::vector<float> input = noise(512 + 4096, 3);
    // The unit and the model share no state, so it does not matter which of the two arguments the
    // compiler evaluates first.
    EXPECT_EQ(bitsOf(render(unit, input.data(), 512)), bitsOf(modelSlice(model, input.data(), 512)));
    std::vector<float> out(513, 7.0f);
    // One frame above the limit. The model is not moved on for this slice, so the comparison after
    // the new limit also proves that the refusal left the filter's history alone.
    EXPECT_EQ(unit.process(input.data(), out.data(), 513), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(out[0], 7.0f) << "a refused render writes nothing";
    // Set without uninitializing first: the larger limit must hold from the next render on,
    // without a reset of the filter, since the model goes on from its state after the first 512
    // frames.
    ASSERT_EQ(unit.set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, uint32_t{4096}), noErr);
    EXPECT_EQ(bitsOf(render(unit, &input[512], 4096)), bitsOf(modelSlice(model, &input[512], 4096)));
    EXPECT_EQ(unit.set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, uint32_t{0}),
              kAudioUnitErr_InvalidPropertyValue);
}

TEST_F(AuHost, ABufferListWithoutDataGetsTheUnitsBuffer)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open() && unit.start(44100.0, 256));
    EdgeModel model;
    model.activate(44100.0f);
    const std::vector<float> input = noise(256, 5);
    // The callback lends this copy to the unit, and the untouched original is what it is compared
    // with at the end.
    std::vector<float> copy = input;
    const AURenderCallbackStruct pull = {
        [](void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
           AudioBufferList* data) {
            // Replaces the buffer pointer instead of filling the buffer offered, as a host's
            // callback may. The unit must read from wherever the pointer leads after the call.
            data->mBuffers[0].mData = refCon; // the host's own input, lent
            data->mBuffers[0].mDataByteSize = frames * 4;
            return noErr;
        },
        copy.data()};
    ASSERT_EQ(unit.set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, pull), noErr);
    // A null data pointer asks the unit to supply the memory. After the render the list points at
    // the unit's buffer, with the size filled in as 256 frames of 4 bytes.
    AudioBufferList output{1, {{1, 0, nullptr}}};
    AudioTimeStamp stamp{};
    ASSERT_EQ(unit.render(nullptr, &stamp, 0, 256, &output), noErr);
    ASSERT_NE(output.mBuffers[0].mData, nullptr);
    EXPECT_NE(output.mBuffers[0].mData, copy.data()) << "the host's lent input is not written";
    EXPECT_EQ(output.mBuffers[0].mDataByteSize, 256u * 4);
    const auto* samples = static_cast<const float*>(output.mBuffers[0].mData);
    EXPECT_EQ(bitsOf({samples, samples + 256}), bitsOf(modelSlice(model, input.data(), 256)));
    EXPECT_EQ(copy, input);
    // Claims two buffers but has storage for one. The count alone must lead to the refusal, before
    // a second entry is looked at.
    AudioBufferList two{2, {{1, 1024, copy.data()}}};
    EXPECT_EQ(unit.render(nullptr, &stamp, 0, 256, &two), kAudio_ParamError);
    // The unit has a single output, bus 0, so bus 1 is an invalid element even though everything
    // else in the call is in order.
    EXPECT_EQ(unit.render(nullptr, &stamp, 1, 256, &output), kAudioUnitErr_InvalidElement);
}

// A source the unit is connected to: noise, as AudioUnitRender asks for it.
struct NoiseSource {
    std::vector<float> samples = noise(4096, 11);
    // The frames handed out so far. All pulls together must stay within the 4096 samples, since
    // render does not check this; the test takes 512.
    uint32_t at = 0;
    static OSStatus render(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t bus,
                           uint32_t frames, AudioBufferList* data)
    {
        auto* source = static_cast<NoiseSource*>(self);
        // Unlike the lending callback above, a connected source is given memory to fill. A null
        // pointer or another bus is answered with an error, which would surface as a failed
        // render.
        if (bus != 0 || data->mBuffers[0].mData == nullptr)
            return kAudio_ParamError;
        std::memcpy(data->mBuffers[0].mData, &source->samples[source->at], frames * sizeof(float));
        source->at += frames;
        return noErr;
    }
};

TEST_F(AuHost, AConnectedUnitIsPulledAndAMissingInputIsTheLastRenderError)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open() && unit.start(48000.0, 512));
    EdgeModel model;
    model.activate(48000.0f);
    NoiseSource source;
    // Pairs the render function with the object it receives as self. The unit is given the address
    // of this record, so both must live for as long as the connection is used.
    ComponentInstanceRecord sourceHandle = {NoiseSource::render, &source};
    ASSERT_EQ(unit.set(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input,
                       AudioUnitConnection{&sourceHandle, 0, 0}),
              noErr);
    AudioTimeStamp stamp{};
    std::vector<float> out(512);
    AudioBufferList output{1, {{1, 2048, out.data()}}};
    ASSERT_EQ(unit.render(nullptr, &stamp, 0, 512, &output), noErr);
    EXPECT_EQ(bitsOf(out), bitsOf(modelSlice(model, source.samples.data(), 512)));

    int told = 0;
    // Captures nothing, so it converts to the plain function pointer the interface takes; the
    // counter comes in through refCon.
    const auto count = [](void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
        ++*static_cast<int*>(refCon);
    };
    ASSERT_EQ(unit.addPropertyListener(kAudioUnitProperty_LastRenderError, count, &told), noErr);
    // A null value of size 0 breaks the connection. The unit stays initialized but has no input
    // any more, which is the state the following renders need.
    ASSERT_EQ(unit.setProperty(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, nullptr, 0), noErr);
    EXPECT_EQ(unit.render(nullptr, &stamp, 0, 512, &output), kAudioUnitErr_NoConnection);
    OSStatus last = noErr;
    EXPECT_EQ(unit.get(kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, &last), noErr);
    EXPECT_EQ(last, kAudioUnitErr_NoConnection);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(unit.render(nullptr, &stamp, 0, 512, &output), kAudioUnitErr_NoConnection);
    // The same error twice running is no change, so the count stays at 1, although the property
    // was read in between.
    EXPECT_EQ(told, 1) << "told once, when it changed";
    // A second unit that is opened but not initialized: rendering must be refused for that reason,
    // before the question of an input comes up.
    AuInstance idle(module());
    ASSERT_TRUE(idle.open());
    EXPECT_EQ(idle.render(nullptr, &stamp, 0, 64, &output), kAudioUnitErr_Uninitialized);
}

TEST_F(AuHost, ResetClearsTheHistoryAndKeepsTheValues)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open() && unit.start(48000.0, 256));
    EdgeModel model;
    model.activate(48000.0f);
    const std::vector<float> input = noise(3 * 256, 23);
    render(unit, input.data(), 256);
    // The result is dropped on purpose; the call keeps the model in step with the unit.
    modelSlice(model, input.data(), 256);
    ASSERT_EQ(unit.setParameter(cutoffId, 5000.0f), noErr);
    render(unit, &input[256], 256);
    // A sample has been filtered by now, so the change to 5000 Hz glides. The Reset that follows
    // thus meets both a filter history to clear and a glide to settle on its target.
    modelSlice(model, &input[256], 256, {5000.0});
    ASSERT_EQ(unit.reset(), noErr);
    model.reset();
    // Both sides start this slice with an empty history and the cutoff at 5000 Hz. Had Reset gone
    // back to the default of 1000 Hz, or left the glide where it was, the bits would differ.
    EXPECT_EQ(bitsOf(render(unit, &input[512], 256)), bitsOf(modelSlice(model, &input[512], 256)));
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(unit.getParameter(cutoffId, &value), noErr);
    EXPECT_EQ(value, 5000.0f);
}

TEST_F(AuHost, TheParameterKeepsWhatWasSet)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open() && unit.start(48000.0));
    // Values inside the range come back exactly, the two ends included; 5 is raised to 20 and 1e9
    // lowered to 20000. No block is rendered in this test, so getParameter must report a value
    // without waiting for the audio side to take it.
    const struct {
        float set;
        float kept;
    } values[] = {{20.0f, 20.0f}, {20000.0f, 20000.0f}, {1000.0f, 1000.0f}, {5.0f, 20.0f}, {1e9f, 20000.0f}};
    for (const auto& v : values) {
        ASSERT_EQ(unit.setParameter(cutoffId, v.set), noErr);
        AudioUnitParameterValue value = 0;
        for (int step = 0; step < 3; ++step) { // as set, after Reset, after Initialize again
            EXPECT_EQ(unit.getParameter(cutoffId, &value), noErr);
            EXPECT_EQ(value, v.kept) << v.set << " at step " << step;
            // The value is read as set, then after the Reset of step 0, then after the new
            // Initialize of step 1. Step 2 initializes once more after its reading.
            if (step == 0)
                EXPECT_EQ(unit.reset(), noErr);
            else
                EXPECT_TRUE(unit.uninitialize() == noErr && unit.initialize() == noErr);
        }
    }
    EXPECT_EQ(unit.setParameter(cutoffId, NAN), kAudioUnitErr_InvalidParameterValue);
    // Infinity is refused like NaN, while the finite 1e9 above is brought into range: a value that
    // is no finite number is an error and not an extreme setting.
    EXPECT_EQ(unit.setParameter(cutoffId, INFINITY), kAudioUnitErr_InvalidParameterValue);
    EXPECT_EQ(unit.setParameter(0x12345678, 500.0f), kAudioUnitErr_InvalidParameter);
    // Calls the looked-up method directly, because the host's setParameter takes neither a scope
    // nor an element and so cannot pass a wrong one.
    auto setParameter = reinterpret_cast<AudioUnitSetParameterProc>(unit.lookup(kAudioUnitSetParameterSelect));
    EXPECT_EQ(setParameter(unit.unit(), cutoffId, kAudioUnitScope_Input, 0, 500.0f, 0), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(setParameter(unit.unit(), cutoffId, kAudioUnitScope_Global, 1, 500.0f, 0), kAudioUnitErr_InvalidElement);
}

AudioUnitParameterEvent immediate(uint32_t offset, float hz, AudioUnitParameterID id = cutoffId)
{
    // The values of an event are a union selected by the event type. The event is zeroed first and
    // then the member that fits the type is assigned; the two must agree, or the unit reads the
    // wrong member.
    AudioUnitParameterEvent e{kAudioUnitScope_Global, 0, id, kParameterEvent_Immediate, {}};
    e.eventValues.immediate = {offset, hz};
    return e;
}

// The start is signed: a negative one means that the ramp began that many frames before the slice,
// so the slice sees just the rest of it.
AudioUnitParameterEvent ramp(int32_t start, uint32_t frames, float from, float to)
{
    AudioUnitParameterEvent e{kAudioUnitScope_Global, 0, cutoffId, kParameterEvent_Ramped, {}};
    e.eventValues.ramp = {start, frames, from, to};
    return e;
}

struct ScheduleCase {
    const char* description;
    std::vector<AudioUnitParameterEvent> events;
    std::vector<double> atStart, after; // what the model applies at the slice's edges
};

void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.description; }

// Each row lists the scheduled events and what the block-edge rule makes of them. Offset 0 acts
// before the slice and a later offset after it; of several later ones the largest offset counts,
// even when it is listed first. A foreign id or a NaN is dropped without an error, so both model
// lists are empty there.
std::vector<ScheduleCase> scheduleCases()
{
    // The ramp that began earlier, traced: it starts 256 frames before a slice of 512 and runs
    // 1024 frames from 1000 to 5000 Hz. At the slice's start 256/1024, a quarter, is done: 1000 +
    // 0.25 * 4000 = 2000. At its end it is 768/1024: 1000 + 0.75 * 4000 = 4000. The ramp at offset
    // 10 is over at frame 110, so its end value of 600 counts.
    return {
        {"an immediate value at offset 0 acts before the slice", {immediate(0, 3000.0f)}, {3000.0}, {}},
        {"a later one after it", {immediate(100, 3000.0f)}, {}, {3000.0}},
        {"of two later ones the one further on", {immediate(200, 500.0f), immediate(100, 3000.0f)}, {}, {500.0}},
        {"one at 0 and one later", {immediate(0, 3000.0f), immediate(5, 700.0f)}, {3000.0}, {700.0}},
        {"another parameter's event changes nothing", {immediate(0, 3000.0f, 0x12345678)}, {}, {}},
        {"a value that is no number changes nothing", {immediate(0, NAN)}, {}, {}},
        {"outside the range, the range's end", {immediate(0, 1e6f)}, {20000.0}, {}},
        {"a ramp that began before: its value at the start and at the end",
         {ramp(-256, 1024, 1000.0f, 5000.0f)}, {2000.0}, {4000.0}},
        {"a ramp within the slice: its end value after it", {ramp(10, 100, 300.0f, 600.0f)}, {}, {600.0}},
    };
}

class AuSchedule : public AuHost, public testing::WithParamInterface<ScheduleCase> {};

TEST_P(AuSchedule, EventsActAtTheBlockEdges)
{
    const ScheduleCase& c = GetParam();
    AuInstance unit(module());
    ASSERT_TRUE(unit.open() && unit.start(48000.0, 512));
    EdgeModel model;
    model.activate(48000.0f);
    const std::vector<float> input = noise(3 * 512, 31);
    // A first slice without events ends the state after activation in which changes jump, so the
    // scheduled ones are tested gliding, as they do in running audio.
    EXPECT_EQ(bitsOf(render(unit, input.data(), 512)), bitsOf(modelSlice(model, input.data(), 512)));
    ASSERT_EQ(unit.scheduleParameters(c.events.data(), static_cast<uint32_t>(c.events.size())), noErr);
    EXPECT_EQ(bitsOf(render(unit, &input[512], 512)), bitsOf(modelSlice(model, &input[512], 512, c.atStart, c.after)));
    // A change that acts after the second slice's last sample can be heard in this third slice
    // alone, so it tests those rows as well as that nothing is applied twice.
    EXPECT_EQ(bitsOf(render(unit, &input[1024], 512)), bitsOf(modelSlice(model, &input[1024], 512)))
        << "the events were for one render";
}

INSTANTIATE_TEST_SUITE_P(AuHost, AuSchedule, testing::ValuesIn(scheduleCases()),
                         [](const auto& info) { return caseNameOf(info.param.description); });

TEST_F(AuHost, SetParameterTakesTheBlockEdgeOfItsOffset)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open() && unit.start(48000.0, 512));
    EdgeModel model;
    model.activate(48000.0f);
    const std::vector<float> input = noise(3 * 512, 37);
    render(unit, input.data(), 512);
    modelSlice(model, input.data(), 512);
    ASSERT_EQ(unit.setParameter(cutoffId, 3000.0f, 0), noErr);
    // Both calls come before the render and both must count: 3000 Hz at offset 0 acts before the
    // slice, 400 Hz at offset 64 after its last sample. Keeping just the latest value would lose
    // the first.
    ASSERT_EQ(unit.setParameter(cutoffId, 400.0f, 64), noErr);
    EXPECT_EQ(bitsOf(render(unit, &input[512], 512)), bitsOf(modelSlice(model, &input[512], 512, {3000.0}, {400.0})));
    // Here the cutoff moves on towards 400 Hz, the change the previous slice took at its end. No
    // further change is given to the model.
    EXPECT_EQ(bitsOf(render(unit, &input[1024], 512)), bitsOf(modelSlice(model, &input[1024], 512)));
}

// The number a key of a ClassInfo dictionary holds, or -1.
int64_t numberAt(CFDictionaryRef dictionary, const char* key)
{
    const CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    // The dictionary still owns what it returns, so the key created above is the one thing to
    // release. A missing key gives null and ends up as -1, which none of the expected numbers
    // equals.
    const auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary, name));
    CFRelease(name);
    int64_t value = -1;
    return number != nullptr && CFNumberGetValue(number, kCFNumberSInt64Type, &value) ? value : -1;
}

CFTypeRef valueAt(CFDictionaryRef dictionary, const char* key)
{
    const CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    // Borrowed as well: the value is valid while the dictionary lives, and the caller must not
    // release it. Null where the key is missing.
    const CFTypeRef value = CFDictionaryGetValue(dictionary, name);
    CFRelease(name);
    return value;
}

TEST_F(AuHost, ClassInfoCarriesTheStateAndThePresetNameIntoAFreshInstance)
{
    AuInstance first(module());
    ASSERT_TRUE(first.open() && first.start(48000.0));
    ASSERT_EQ(first.setParameter(cutoffId, 3000.0f), noErr);
    const std::vector<float> input = noise(256, 41);
    render(first, input.data(), 256);
    const CFStringRef name = CFStringCreateWithCString(nullptr, "Bright", kCFStringEncodingUTF8);
    ASSERT_EQ(first.set(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, AUPreset{-1, name}), noErr);
    // Released right after the call, so the unit must have kept a reference or a copy of its own
    // for the name to be found in the state below.
    CFRelease(name);

    CFPropertyListRef state = nullptr;
    ASSERT_EQ(first.get(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, &state), noErr);
    const auto dictionary = static_cast<CFDictionaryRef>(state);
    // The cast above checks nothing, as a property list is an untyped pointer. The type is
    // confirmed here before the first lookup.
    ASSERT_EQ(CFGetTypeID(state), CFDictionaryGetTypeID());
    EXPECT_EQ(numberAt(dictionary, "version"), 0);
    EXPECT_EQ(numberAt(dictionary, "type"), 0x61756678) << "aufx";
    EXPECT_EQ(numberAt(dictionary, "subtype"), module().description().componentSubType);
    EXPECT_EQ(numberAt(dictionary, "manufacturer"), module().description().componentManufacturer);
    EXPECT_EQ(textOf(static_cast<CFStringRef>(valueAt(dictionary, "name"))), "Bright");
    const auto data = static_cast<CFDataRef>(valueAt(dictionary, "data"));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(CFDataGetLength(data), 4);
    float saved = 0;
    // Copied byte by byte into a float, which avoids any demand on the data's alignment. The blob
    // is little-endian, so this reads it correctly on a little-endian machine.
    std::memcpy(&saved, CFDataGetBytePtr(data), 4);
    EXPECT_EQ(saved, 3000.0f) << "the 4-byte blob of every format";

    AuInstance fresh(module());
    ASSERT_TRUE(fresh.open());
    // Restored into a unit that is open but not initialized, so the state must be accepted and
    // reported before there is any audio.
    ASSERT_EQ(fresh.set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, state), noErr);
    // The caller owns the state it got and gives it up once the second unit has taken it. What
    // follows shows that the unit no longer needs the dictionary.
    CFRelease(state);
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(fresh.getParameter(cutoffId, &value), noErr);
    EXPECT_EQ(value, 3000.0f);
    AUPreset preset{};
    ASSERT_EQ(fresh.get(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, &preset), noErr);
    EXPECT_EQ(preset.presetNumber, -1);
    EXPECT_EQ(textOf(preset.presetName), "Bright");
    // Reading the preset hands over a reference to its name. Without this release the count in
    // TearDown would be one too high.
    CFRelease(preset.presetName);
    ASSERT_TRUE(fresh.start(48000.0));
    EdgeModel model;
    // Loaded before the activation, in the order the fresh unit saw. The activation settles on the
    // loaded value, so the first block starts at 3000 Hz without a glide from 1000.
    model.load(3000.0f);
    model.activate(48000.0f);
    EXPECT_EQ(bitsOf(render(fresh, input.data(), 256)), bitsOf(modelSlice(model, input.data(), 256)));
}

TEST_F(AuHost, ClassInfoOfAnotherComponentOrWithoutABlobIsRefused)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open() && unit.start(48000.0));
    // A value other than the default, so that a refused state which still reset the cutoff would
    // be noticed.
    ASSERT_TRUE(unit.load(440.0f));
    // Each row spoils one key of a state the unit itself has just written, so that key alone
    // explains the refusal. A dataBytes of 0 marks a row whose key takes a number.
    const struct {
        const char* description;
        const char* key;
        int64_t number;   // the key's number, where it holds one
        size_t dataBytes; // the data's length, where the key is "data"
        float data;
    } cases[] = {
        {"another type", "type", 0x61756d75, 0, 0}, // aumu
        {"another subtype", "subtype", 0x61626364, 0, 0},
        {"three bytes of data", "data", 0, 3, 0},
        {"five bytes of data", "data", 0, 5, 0},
        {"data that is no number", "data", 0, 4, NAN},
    };
    for (const auto& c : cases) {
        CFPropertyListRef state = nullptr;
        ASSERT_EQ(unit.get(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, &state), noErr);
        // The property is typed as a constant list. Writing into it relies on the unit handing out
        // a mutable dictionary that belongs to the caller.
        auto* dictionary = static_cast<CFMutableDictionaryRef>(const_cast<void*>(state));
        const CFStringRef key = CFStringCreateWithCString(nullptr, c.key, kCFStringEncodingUTF8);
        CFTypeRef value = nullptr;
        if (c.dataBytes > 0) {
            // Eight zero bytes hold the longest row of five. With three or five bytes the content
            // is that of 0.0f and just the length is wrong; with four the length is right and the
            // NaN is what must be refused.
            uint8_t bytes[8] = {};
            std::memcpy(bytes, &c.data, sizeof c.data);
            value = CFDataCreate(nullptr, bytes, static_cast<CFIndex>(c.dataBytes));
        } else {
            value = CFNumberCreate(nullptr, kCFNumberSInt64Type, &c.number);
        }
        // Replaces the entry the key already had. The dictionary keeps its own references, so the
        // two local ones are released at once.
        CFDictionarySetValue(dictionary, key, value);
        CFRelease(value);
        CFRelease(key);
        EXPECT_EQ(unit.set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, state),
                  kAudioUnitErr_InvalidPropertyValue)
            << c.description;
        CFRelease(state);
        float saved = 0;
        // Reads the state back after every refusal: it must be judged as a whole before anything
        // is stored, or a bad state could leave a half-applied one.
        ASSERT_TRUE(unit.save(&saved));
        EXPECT_EQ(saved, 440.0f) << c.description << ": nothing changed";
    }
    // A valid CF object of the wrong kind. The unit must look at its type before treating it as a
    // dictionary.
    const CFStringRef notADictionary = CFStringCreateWithCString(nullptr, "state", kCFStringEncodingUTF8);
    EXPECT_EQ(unit.set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, CFPropertyListRef{notADictionary}),
              kAudioUnitErr_InvalidPropertyValue);
    CFRelease(notADictionary);
}

struct Told {
    int calls = 0;
    AudioUnit unit = nullptr;
    AudioUnitPropertyID id = 0;
    // 99 is none of the scopes used here, so a scope the unit did not pass on cannot look like a
    // right one.
    AudioUnitScope scope = 99;
};

// Counts the calls and keeps the arguments of the last one; refCon must point to a Told that
// outlives the registration.
void listen(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement)
{
    auto* told = static_cast<Told*>(refCon);
    ++told->calls;
    told->unit = unit;
    told->id = id;
    told->scope = scope;
}

TEST_F(AuHost, ListenersHearEveryChangeUntilRemoved)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open());
    Told format, frames;
    ASSERT_EQ(unit.addPropertyListener(kAudioUnitProperty_StreamFormat, listen, &format), noErr);
    ASSERT_EQ(unit.addPropertyListener(kAudioUnitProperty_MaximumFramesPerSlice, listen, &frames), noErr);
    // Sets the rate, while the listener is registered for the stream format: changing one property
    // must announce the other one that contains it.
    ASSERT_EQ(unit.set(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, Float64{96000.0}), noErr);
    EXPECT_EQ(format.calls, 1) << "a new rate is a new format";
    // The listener must be given the handle the host opened, since that is what a host compares
    // with its own units.
    EXPECT_EQ(format.unit, unit.handle());
    EXPECT_EQ(format.id, kAudioUnitProperty_StreamFormat);
    EXPECT_EQ(format.scope, kAudioUnitScope_Output);
    ASSERT_EQ(unit.set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, uint32_t{2048}), noErr);
    EXPECT_EQ(frames.calls, 1);
    // Names the property, the function and the refCon exactly as they were registered. The next
    // change of the limit must then leave the count at 1.
    ASSERT_EQ(unit.removePropertyListener(kAudioUnitProperty_MaximumFramesPerSlice, listen, &frames), noErr);
    ASSERT_EQ(unit.set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, uint32_t{1024}), noErr);
    EXPECT_EQ(frames.calls, 1);
    EXPECT_EQ(unit.addPropertyListener(kAudioUnitProperty_StreamFormat, nullptr, nullptr), kAudio_ParamError);
}

TEST_F(AuHost, RenderNotificationsComeBeforeAndAfter)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open() && unit.start(48000.0, 64));
    std::vector<AudioUnitRenderActionFlags> seen;
    const AURenderCallback note = [](void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, uint32_t,
                                     uint32_t, AudioBufferList*) {
        // Copies the flags during the call; the pointer belongs to the render and is not kept.
        static_cast<std::vector<AudioUnitRenderActionFlags>*>(refCon)->push_back(*flags);
        return noErr;
    };
    ASSERT_EQ(unit.addRenderNotify(note, &seen), noErr);
    const std::vector<float> input = noise(64, 43);
    render(unit, input.data(), 64);
    // An ASSERT, because the lines below index both entries. One render gives two calls of the
    // same function, told apart by the flags alone.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0] & kAudioUnitRenderAction_PreRender, 0u);
    EXPECT_NE(seen[1] & kAudioUnitRenderAction_PostRender, 0u);
    ASSERT_EQ(unit.removeRenderNotify(note, &seen), noErr);
    render(unit, input.data(), 64);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(AuHost, TextsAreEveryFormatsOwn)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open());
    const AudioUnitParameterValue value = 1234.567f;
    AudioUnitParameterStringFromValue text = {cutoffId, &value, nullptr};
    ASSERT_EQ(unit.get(kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, &text), noErr);
    // The decimals are cut off, not rounded: 1234.567 would round to 1234.57.
    EXPECT_EQ(textOf(text.outString), "1234.56");
    CFRelease(text.outString);
    // A null value pointer asks for the text of the present value. Nothing has been set on this
    // unit, so that is the default of 1000 Hz.
    text = {cutoffId, nullptr, nullptr};
    ASSERT_EQ(unit.get(kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, &text), noErr);
    EXPECT_EQ(textOf(text.outString), "1000.00") << "the present value";
    CFRelease(text.outString);

    // A typed number outside the range is brought into it, so 5 gives 20 and 30000 gives 20000. A
    // 0 is refused instead, having no place on the logarithmic scale, and so is a text without
    // digits.
    const struct {
        const char* typed;
        OSStatus status;
        float hz;
    } typedCases[] = {{"2k", noErr, 2000.0f},   {"440 Hz", noErr, 440.0f},
                      {"5", noErr, 20.0f},      {"30000", noErr, 20000.0f},
                      {"abc", kAudioUnitErr_InvalidPropertyValue, 0}, {"0", kAudioUnitErr_InvalidPropertyValue, 0}};
    for (const auto& c : typedCases) {
        const CFStringRef typed = CFStringCreateWithCString(nullptr, c.typed, kCFStringEncodingUTF8);
        AudioUnitParameterValueFromString read = {cutoffId, typed, -1.0f};
        EXPECT_EQ(unit.get(kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, &read), c.status)
            << c.typed;
        if (c.status == noErr) {
            EXPECT_EQ(read.outValue, c.hz) << c.typed;
        }
        CFRelease(typed);
    }
    // The id is wrong and the text is null; the error must name the parameter, so the id is judged
    // before the text is touched.
    AudioUnitParameterValueFromString other = {0x12345678, nullptr, 0};
    EXPECT_EQ(unit.get(kAudioUnitProperty_ParameterValueFromString, kAudioUnitScope_Global, &other),
              kAudioUnitErr_InvalidParameter);
}

TEST_F(AuHost, BypassPassesTheInputThrough)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open() && unit.start(48000.0, 128));
    ASSERT_EQ(unit.set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, uint32_t{1}), noErr);
    const std::vector<float> input = noise(128, 47);
    // Equal bit for bit, so bypass has to copy the samples and may not run them through the filter
    // at some neutral setting.
    EXPECT_EQ(bitsOf(render(unit, input.data(), 128)), bitsOf(input));
}

// SetParameter from another thread while the render thread renders: no lock
// it could wait on, no torn value (ThreadSanitizer runs this).
TEST_F(AuHost, SetParameterFromAnotherThreadDuringRender)
{
    AuInstance unit(module());
    ASSERT_TRUE(unit.open() && unit.start(48000.0, 64));
    std::atomic<bool> rendering{true};
    std::thread control([&] {
        // Sweeps 100 to 1099 Hz and cycles the offsets 0, 1 and 2, so that changes for the block's
        // start and for its end are both being written while the other thread takes them.
        for (uint32_t i = 0; rendering.load(); ++i)
            unit.setParameter(cutoffId, 100.0f + static_cast<float>(i % 1000), i % 3);
    });
    const std::vector<float> input = noise(64, 53);
    std::vector<float> out(64);
    for (int block = 0; block < 2000; ++block)
        ASSERT_EQ(unit.process(input.data(), out.data(), 64), noErr);
    // The flag ends the loop and join waits for the last call, so from here on this thread is the
    // unit's sole user and the 777 below cannot be overwritten.
    rendering = false;
    control.join();
    ASSERT_EQ(unit.setParameter(cutoffId, 777.0f), noErr);
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(unit.getParameter(cutoffId, &value), noErr);
    EXPECT_EQ(value, 777.0f);
    // The buffer holds the last of the 2000 blocks. A NaN caught in the filter's feedback would
    // persist from block to block, so looking at the end also tells about earlier ones.
    for (float sample : out)
        EXPECT_TRUE(std::isfinite(sample));
}

} // namespace
