// The built CLAP module as careless or hostile hosts meet it: the entry
// called out of turn, the lifecycle out of order, state from streams that
// short-read, fail or lie, event lists whose sizes and events lie, missing
// buffers, and parameter changes flushed before activation. Where the answer
// is audio, the module is compared with itself driven the ordinary way, to
// the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/clap_host.h"
#include "tests/support/test_support.h"

namespace {

// Frames in a full block. Input for several blocks is sized as a multiple of this, so block b
// starts at sample b * 256.
constexpr uint32_t blockLength = 256;
// Differs from the default of 1000 Hz, so a change that gets lost shows both in the value read
// back and in the audio.
const double normalized2k = normalizedOf(2000.0);

// The module is loaded once and shared by the tests below, while plugin instances are made inside
// each test. Those instances must be gone before TearDownTestSuite deletes the module whose code
// they run.
class ClapHostileHost : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The pointer is set before load runs, so a failed load can still report error() and
        // TearDownTestSuite still has an object to delete.
        module = new ClapModule;
        ASSERT_TRUE(module->load(QV_CLAP_FILE)) << module->error();
    }
    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    static const clap_plugin_factory_t* factory() { return module->factory(); }

    // Blocks of `input` through an active instance; changes[b] goes with block b.
    static std::vector<float> render(ClapInstance& plugin, const std::vector<float>& input,
                                     const std::vector<std::vector<ClapChange>>& changes = {})
    {
        // Starts as zeros of the input's length; each block writes its own stretch, so the result
        // lines up sample for sample with the input.
        std::vector<float> output(input.size());
        // The last block may be short: 600 samples go out as 256, 256 and 88, starting at 0, 256
        // and 512. Empty input makes no call at all.
        for (size_t at = 0, b = 0; at < input.size(); at += blockLength, ++b) {
            const auto count = static_cast<uint32_t>(std::min<size_t>(blockLength, input.size() - at));
            // Blocks past the end of changes get an empty event list. The check is an EXPECT
            // because gtest's ASSERT macros return without a value and do not compile in a
            // function that returns one.
            EXPECT_EQ(plugin.process(&input[at], &output[at], count, b < changes.size() ? changes[b] : std::vector<ClapChange>{}),
                      CLAP_PROCESS_CONTINUE);
        }
        return output;
    }

    // What a careful host renders: the cutoff sent at time 0 of the first block.
    static std::vector<float> reference(double normalized, const std::vector<float>& input)
    {
        // A fresh instance, so nothing from the one under test leaks in. Bit equality with this
        // result needs the tested plugin to have its cutoff in place before its first filtered
        // sample, and to be given the same input from that sample on.
        ClapInstance plugin(*module);
        EXPECT_TRUE(plugin.create() && plugin.activate(48000.0));
        // The outer braces list the blocks, the next the changes of block 0, and the innermost is
        // one change: time, parameter, value.
        return render(plugin, input, {{{0, cutoffId, normalized}}});
    }

    static inline ClapModule* module = nullptr;
};

TEST_F(ClapHostileHost, TheEntryCountsItsInitsAndRefusesWhatItDoesNotOffer)
{
    const clap_plugin_entry_t* entry = module->entry();
    // A second init, as a wrapper inside the host makes it, and its deinit leave the module usable.
    EXPECT_TRUE(entry->init("/elsewhere/qvfx_hipass.clap"));
    entry->deinit();
    // Creating an instance after the extra deinit shows that the inner pair cancelled out and did
    // not shut the entry down.
    ClapInstance plugin(*module);
    EXPECT_TRUE(plugin.create());

    EXPECT_EQ(entry->get_factory(nullptr), nullptr);
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory/2"), nullptr);
    EXPECT_EQ(factory()->get_plugin_count(factory()), 1u);
    // The factory offers one plugin, so index 1 is the first one out of range.
    EXPECT_EQ(factory()->get_plugin_descriptor(factory(), 1), nullptr);

    // A copy of the working test host with nothing but its version altered, so a refusal can come
    // from the version alone. CLAP versions below 1.0.0 count as incompatible.
    clap_host_t draftHost = *clapTestHost();
    draftHost.clap_version = {0, 19, 0};
    // Each row has one thing wrong: the first two pair a bad host with the right id, the last two
    // a good host with a bad id.
    const struct {
        const clap_host_t* host;
        const char* id;
    } refused[] = {
        {nullptr, "com.velmoran.qvfx-hipass"},
        {&draftHost, "com.velmoran.qvfx-hipass"},
        {clapTestHost(), "com.velmoran.other"},
        {clapTestHost(), nullptr},
    };
    // The id is replaced by a text when null, because streaming a null char pointer into the
    // failure message is undefined.
    for (const auto& r : refused)
        EXPECT_EQ(factory()->create_plugin(factory(), r.host, r.id), nullptr) << (r.id ? r.id : "null id");
}

TEST_F(ClapHostileHost, TheDescriptorAndPortsAreAMonoAudioEffect)
{
    const clap_plugin_descriptor_t* d = factory()->get_plugin_descriptor(factory(), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, "com.velmoran.qvfx-hipass");
    EXPECT_STREQ(d->version, QV_VERSION);
    std::vector<std::string> features;
    // CLAP ends the feature array with a null pointer instead of giving a count. Collecting the
    // entries into a vector lets one comparison check their number, order and spelling.
    for (const char* const* f = d->features; *f != nullptr; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "filter", "mono"}));

    ClapInstance plugin(*module);
    ASSERT_TRUE(plugin.create());
    const clap_plugin_t* p = plugin.plugin();
    const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS));
    ASSERT_NE(ports, nullptr);
    for (const bool isInput : {true, false}) {
        EXPECT_EQ(ports->count(p, isInput), 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE(ports->get(p, 0, isInput, &info));
        EXPECT_EQ(info.channel_count, 1u);
        EXPECT_EQ(info.flags, CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_STREQ(info.port_type, "mono");
        // This field holds a port id, not a yes or no: 0 names the port with id 0 on the other
        // side as the one that may share its buffer, while CLAP_INVALID_ID would mean no pairing.
        EXPECT_EQ(info.in_place_pair, 0u);
        EXPECT_FALSE(ports->get(p, 1, isInput, &info));
        EXPECT_FALSE(ports->get(p, 0, isInput, nullptr));
    }
    const auto* latency = static_cast<const clap_plugin_latency_t*>(p->get_extension(p, CLAP_EXT_LATENCY));
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(p), 0u);
    EXPECT_EQ(p->get_extension(p, "clap.gui"), nullptr);
    EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
}

TEST_F(ClapHostileHost, CallsOutOfOrderAreRefusedAndLeaveNoTrace)
{
    // Made straight from the factory so that the test itself decides when init, activate and
    // destroy run; it therefore has to deactivate and destroy the plugin itself at the end.
    const clap_plugin_t* p = factory()->create_plugin(factory(), clapTestHost(), "com.velmoran.qvfx-hipass");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->activate(p, 48000.0, 1, 4096)); // before init
    ASSERT_TRUE(p->init(p));
    EXPECT_FALSE(p->start_processing(p)); // before activate
    p->reset(p);                          // ignored while inactive
    // NaN needs its own row because it compares false with everything, so a plain test for rates
    // at or below zero lets it through. 1e300 is finite and positive, yet no usable rate.
    for (const double rate : {0.0, -48000.0, std::nan(""), 1e300})
        EXPECT_FALSE(p->activate(p, rate, 1, 4096)) << rate;

    // A block before activation is an error with silence, and changes nothing.
    std::vector<float> in = noise(blockLength, 3);
    // Filled with ones so that silence has to be written by the plugin; a buffer left alone would
    // fail the comparison with zeros.
    std::vector<float> out(blockLength, 1.0f);
    float* inChannels[1] = {in.data()};
    float* outChannels[1] = {out.data()};
    const clap_audio_buffer_t input = {inChannels, nullptr, 1, 0, 0};
    clap_audio_buffer_t output = {outChannels, nullptr, 1, 0, 0};
    const ClapEventList events({{0, cutoffId, 0.0}});
    // In field order: no steady time (-1), the frame count, no transport, one input and one output
    // port, the events to read, and no list for outgoing events.
    const clap_process_t early = {-1, blockLength, nullptr, &input, &output, 1, 1, events.list(), nullptr};
    EXPECT_EQ(p->process(p, &early), CLAP_PROCESS_ERROR);
    EXPECT_EQ(out, std::vector<float>(blockLength, 0.0f));
    EXPECT_EQ(p->process(p, nullptr), CLAP_PROCESS_ERROR);

    // Succeeds only if the refused calls above left the plugin initialised and inactive.
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 4096));
    EXPECT_FALSE(p->activate(p, 44100.0, 1, 4096)); // while active
    p->deactivate(p);
    p->destroy(p);
}

TEST_F(ClapHostileHost, BlocksWithoutTheirBuffersAreErrorsWithSilenceButTakeTheirChanges)
{
    // The first half feeds the broken blocks, the second half is the clean block played after
    // them.
    const std::vector<float> input = noise(2 * blockLength, 5);
    ClapInstance plugin(*module);
    ASSERT_TRUE(plugin.create() && plugin.activate(48000.0));
    std::vector<float> in(input.begin(), input.begin() + blockLength);
    std::vector<float> out(blockLength, 1.0f);
    float* inChannels[1] = {in.data()};
    float* nullChannels[1] = {nullptr};
    float* outChannels[1] = {out.data()};
    // Each row breaks one link on the way to the input samples. The port count is a separate field
    // since the first row passes a complete buffer and merely claims that there are no ports.
    const struct {
        const char* what;
        clap_audio_buffer_t input;
        uint32_t inputs;
    } cases[] = {
        {"no input port", {inChannels, nullptr, 1, 0, 0}, 0},
        {"no channel", {inChannels, nullptr, 0, 0, 0}, 1},
        {"no channel table", {nullptr, nullptr, 1, 0, 0}, 1},
        {"a null channel", {nullChannels, nullptr, 1, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        // The previous case left zeros here, which would pass for silence even if the plugin wrote
        // nothing.
        std::fill(out.begin(), out.end(), 1.0f);
        clap_audio_buffer_t output = {outChannels, nullptr, 1, 0, 0};
        const ClapEventList events({{0, cutoffId, normalized2k}});
        const clap_process_t block = {-1, blockLength, nullptr, &c.input, &output, c.inputs, 1, events.list(), nullptr};
        EXPECT_EQ(plugin.plugin()->process(plugin.plugin(), &block), CLAP_PROCESS_ERROR) << c.what;
        EXPECT_EQ(out, std::vector<float>(blockLength, 0.0f)) << c.what;
    }
    // The change came through; no sample was filtered, so it still jumps.
    std::vector<float> rest(input.begin() + blockLength, input.end());
    EXPECT_EQ(bitsOf(render(plugin, rest)), bitsOf(reference(normalized2k, rest)));
}

// An event list whose size and events can be made to lie.
struct LyingList {
    // The callbacks find their data through ctx, which points at this very object. A copy would
    // still refer to the original, so a list has to stay where it was constructed.
    clap_input_events_t list{};
    std::vector<const clap_event_header_t*> events;
    // Independent of events.size(), which is what lets the list lie; get returns null for an index
    // past the real end.
    uint32_t claimedSize = 0;
    // Counts calls so a test can bound the work done on a false size. It is mutable because the
    // callback reaches the object through a const pointer.
    mutable uint64_t gets = 0;

    LyingList()
    {
        list.ctx = this;
        list.size = [](const clap_input_events_t* l) { return static_cast<const LyingList*>(l->ctx)->claimedSize; };
        list.get = [](const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t* {
            const auto* self = static_cast<const LyingList*>(l->ctx);
            ++self->gets;
            return index < self->events.size() ? self->events[index] : nullptr;
        };
    }
};

clap_event_param_value_t cutoffEvent(uint32_t time, double value)
{
    clap_event_param_value_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = cutoffId;
    // In CLAP, -1 is the wildcard for these fields: the value addresses the parameter as a whole
    // and not a single note, port, channel or key.
    e.note_id = e.port_index = e.channel = e.key = -1;
    e.value = value;
    return e;
}

// Passes a raw event list in place of a vector of changes. The length is fixed, so both in and out
// must have room for 256 samples.
clap_process_status processWith(ClapInstance& plugin, const float* in, float* out, const clap_input_events_t* events)
{
    return plugin.process(in, out, blockLength, events);
}

TEST_F(ClapHostileHost, LyingEventListsCostLittleAndOnlyHonestValueEventsAct)
{
    const std::vector<float> input = noise(4 * blockLength, 9);
    const clap_event_param_value_t honest = cutoffEvent(0, normalized2k);
    // A value event cut short: only its header is there to read.
    auto* shortEvent = static_cast<clap_event_header_t*>(std::malloc(sizeof(clap_event_header_t)));
    *shortEvent = {sizeof(clap_event_header_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    clap_event_param_value_t foreignSpace = cutoffEvent(0, 0.0);
    // Type numbers have meaning only within their event space, so a matching type and parameter id
    // in space 7 is still not a parameter value.
    foreignSpace.header.space_id = 7;
    clap_event_param_value_t foreignParam = cutoffEvent(0, 0.0);
    foreignParam.param_id = 0x12345678;
    clap_event_param_value_t noteOn = cutoffEvent(0, 0.0);
    // Type 0 in the core space is a note-on, although the rest of the event looks like a cutoff
    // change.
    noteOn.header.type = 0;
    const clap_event_param_value_t notANumber = cutoffEvent(0, std::nan(""));

    ClapInstance plugin(*module);
    ASSERT_TRUE(plugin.create() && plugin.activate(48000.0));
    LyingList lying;
    lying.events = {shortEvent, &foreignSpace.header, &foreignParam.header, &noteOn.header, &honest.header};
    // Claims 4294967295 events where five exist; walking the claimed size one by one would take
    // billions of calls.
    lying.claimedSize = std::numeric_limits<uint32_t>::max();
    std::vector<float> output(input.size());
    ASSERT_EQ(processWith(plugin, input.data(), output.data(), &lying.list), CLAP_PROCESS_CONTINUE);
    // Each edge finds the list's real end by halving (32 calls) and walks back from there.
    EXPECT_LE(lying.gets, 2 * (32 + lying.events.size() + 1));
    // Freed only after the one block whose list points at it has been processed.
    std::free(shortEvent);
    // The last value at time 0 decides; one that is not a number changes nothing.
    LyingList onlyNaN;
    onlyNaN.events = {&notANumber.header};
    onlyNaN.claimedSize = 1;
    ASSERT_EQ(processWith(plugin, &input[blockLength], &output[blockLength], &onlyNaN.list), CLAP_PROCESS_CONTINUE);
    LyingList empty;
    for (uint32_t at = 2 * blockLength; at < input.size(); at += blockLength)
        ASSERT_EQ(processWith(plugin, &input[at], &output[at], &empty.list), CLAP_PROCESS_CONTINUE);
    // Covers the four blocks as one signal: the lying list, the NaN and the two empty lists must
    // together sound like a single change at the start. It has to come before the calls below,
    // which overwrite the first block of output.
    EXPECT_EQ(bitsOf(output), bitsOf(reference(normalized2k, input)));

    // A block without any list, or with one missing its functions, plays on.
    clap_input_events_t hollow{};
    EXPECT_EQ(processWith(plugin, input.data(), output.data(), nullptr), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(processWith(plugin, input.data(), output.data(), &hollow), CLAP_PROCESS_CONTINUE);
}

// Legal lists of any length: the value that wins is taken however many
// events stand between it and the edge the walk starts from.
TEST_F(ClapHostileHost, LongListsKeepTheValueThatWins)
{
    // A parameter the plugin does not have, used as filler that has to be passed over.
    const ClapChange other = {0, 0x12345678, 0.5};
    std::vector<ClapChange> lateAtStart(70000, other);
    lateAtStart.push_back({0, cutoffId, normalized2k});
    std::vector<ClapChange> earlyAtEnd = {{1, cutoffId, normalized2k}};
    // Resizing to 100000 keeps the first event and appends 99999 fillers. They come at time 2,
    // after the value at time 1, so the list stays in time order as CLAP requires.
    earlyAtEnd.resize(100000, {2, 0x12345678, 0.5});
    std::vector<ClapChange> earlyInFlush = {{0, cutoffId, normalized2k}};
    earlyInFlush.resize(100000, other);
    const struct {
        const char* description;
        const std::vector<ClapChange>& events;
        bool flush;
    } cases[] = {
        {"the last of 70001 events at time 0", lateAtStart, false},
        {"a later value followed by 99999 others", earlyAtEnd, false},
        {"a flush's value followed by 99999 others", earlyInFlush, true},
    };
    const std::vector<float> input = noise(blockLength, 5);
    std::vector<float> output(blockLength);
    for (const auto& c : cases) {
        // A new instance per case, since the value left by an earlier case would let a later one
        // pass without doing anything.
        ClapInstance plugin(*module);
        ASSERT_TRUE(plugin.create() && plugin.activate(48000.0));
        if (c.flush)
            plugin.flush(c.events);
        else
            ASSERT_EQ(plugin.process(input.data(), output.data(), blockLength, c.events), CLAP_PROCESS_CONTINUE);
        double value = 0.0;
        ASSERT_TRUE(plugin.params()->get_value(plugin.plugin(), cutoffId, &value));
        EXPECT_EQ(value, normalized2k) << c.description;
    }
}

TEST_F(ClapHostileHost, AFlushBeforeActivationIsTheFirstBlocksCutoff)
{
    const std::vector<float> input = noise(4 * blockLength, 11);
    ClapInstance plugin(*module);
    ASSERT_TRUE(plugin.create());
    // The last cutoff in the list wins, so 0.25 is overridden. The final event belongs to an
    // unknown parameter and is ignored, even though its time of 7 breaks the order.
    plugin.flush({{0, cutoffId, 0.25}, {100, cutoffId, normalized2k}, {7, 0x12345678, 0.0}});
    double value = 0.0;
    ASSERT_TRUE(plugin.params()->get_value(plugin.plugin(), cutoffId, &value));
    EXPECT_EQ(value, normalized2k);
    ASSERT_TRUE(plugin.activate(48000.0));
    EXPECT_EQ(bitsOf(render(plugin, input)), bitsOf(reference(normalized2k, input)));
    float saved = 0.0f;
    ASSERT_TRUE(plugin.save(&saved));
    // The state holds hertz, not the normalized value, and the conversion back has to give exactly
    // 2000.
    EXPECT_EQ(saved, 2000.0f);
}

// A stream over fixed bytes that hands out at most `step` bytes a call, and
// fails (or lies) at a given call.
struct ScriptedStream {
    // The source when reading, the collected output when writing. Tests initialise this struct by
    // position, so the order of the first four fields matters.
    std::vector<uint8_t> bytes;
    uint64_t step = 1;
    // Counted from 0, so 2 fails the third call; -1 matches no call.
    int failAtCall = -1;
    // What the failing call returns: -1 for an error, 0 for no progress, or a count larger than
    // was asked for.
    int64_t failWith = -1;
    uint64_t at = 0;
    int calls = 0;

    int64_t next(uint64_t size)
    {
        if (calls++ == failAtCall)
            return failWith;
        const uint64_t left = bytes.size() - at;
        // Returns 0 once the bytes are used up, which is how a CLAP stream reports its end. Before
        // that, a request for 4 bytes with a step of 1 gets 1.
        return static_cast<int64_t>(std::min({size, step, left}));
    }
};

int64_t scriptedRead(const clap_istream_t* stream, void* buffer, uint64_t size)
{
    auto* s = static_cast<ScriptedStream*>(stream->ctx);
    const int64_t n = s->next(size);
    // A claimed count beyond the remaining bytes is returned but not acted on: a claim of 9 with 4
    // bytes left copies nothing and leaves the position alone, so the lie does not make the test
    // itself overrun memory.
    if (n > 0 && static_cast<uint64_t>(n) <= s->bytes.size() - s->at) {
        std::memcpy(buffer, s->bytes.data() + s->at, static_cast<size_t>(n));
        s->at += static_cast<uint64_t>(n);
    }
    return n;
}

int64_t scriptedWrite(const clap_ostream_t* stream, const void* buffer, uint64_t size)
{
    auto* s = static_cast<ScriptedStream*>(stream->ctx);
    // Does not go through next(), whose limit is the bytes left to read; that is always 0 for a
    // sink whose position never moves. Both branches advance the call counter.
    const int64_t n = s->calls == s->failAtCall ? (++s->calls, s->failWith)
                                                : (++s->calls, static_cast<int64_t>(std::min(size, s->step)));
    // A false count is reported without being carried out, as appending 9 bytes from a 4-byte
    // buffer would read past its end.
    if (n > 0 && static_cast<uint64_t>(n) <= size)
        s->bytes.insert(s->bytes.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
    return n;
}

std::vector<uint8_t> blobOf(float hz)
{
    std::vector<uint8_t> bytes(4);
    const auto bits = std::bit_cast<uint32_t>(hz);
    // Lowest byte first whatever the machine's own order: 440.0f has the bits 0x43DC0000 and
    // becomes 00 00 DC 43.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    return bytes;
}

TEST_F(ClapHostileHost, StateLoadsOnlyFromAWholeFourByteStreamAndSavesThroughShortWrites)
{
    std::vector<uint8_t> five = blobOf(440.0f);
    // The first four bytes are a valid state, so the length alone is the reason to refuse it.
    five.push_back(0);
    // The read error strikes at the third call, after two good bytes. Rows with failAtCall -1
    // never use their failWith.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int failAtCall;
        int64_t failWith;
        bool loads;
    } cases[] = {
        {"one byte a call", blobOf(440.0f), -1, 0, true},
        {"empty", {}, -1, 0, false},
        {"three bytes", {1, 2, 3}, -1, 0, false},
        {"five bytes", five, -1, 0, false},
        {"a read error", blobOf(440.0f), 2, -1, false},
        {"a read of more than asked", blobOf(440.0f), 0, 9, false},
        {"not a number", blobOf(std::nanf("")), -1, 0, false},
    };
    for (const auto& c : cases) {
        ClapInstance plugin(*module);
        ASSERT_TRUE(plugin.create());
        const auto* state = static_cast<const clap_plugin_state_t*>(
            plugin.plugin()->get_extension(plugin.plugin(), CLAP_EXT_STATE));
        ScriptedStream source{c.bytes, 1, c.failAtCall, c.failWith};
        const clap_istream_t in = {&source, scriptedRead};
        EXPECT_EQ(state->load(plugin.plugin(), &in), c.loads) << c.what;
        float saved = 0.0f;
        ASSERT_TRUE(plugin.save(&saved)) << c.what;
        // A refused load must leave the default of 1000 Hz, including when some bytes had already
        // been read before the failure.
        EXPECT_EQ(saved, c.loads ? 440.0f : 1000.0f) << c.what;
    }

    // The error at call 1 comes after one byte was accepted. A write of nothing has to end the
    // save, since retrying for as long as 0 comes back might never finish.
    const struct {
        const char* what;
        int failAtCall;
        int64_t failWith;
        bool saves;
    } writes[] = {
        {"one byte a call", -1, 0, true},
        {"a write error", 1, -1, false},
        {"a write of nothing", 0, 0, false},
        {"a write of more than given", 0, 9, false},
    };
    ClapInstance plugin(*module);
    ASSERT_TRUE(plugin.create());
    const auto* state =
        static_cast<const clap_plugin_state_t*>(plugin.plugin()->get_extension(plugin.plugin(), CLAP_EXT_STATE));
    for (const auto& w : writes) {
        ScriptedStream sink{{}, 1, w.failAtCall, w.failWith};
        const clap_ostream_t out = {&sink, scriptedWrite};
        EXPECT_EQ(state->save(plugin.plugin(), &out), w.saves) << w.what;
        if (w.saves) {
            // Checked only on success, because a failed save may leave part of the state behind,
            // as the write error does with its first byte.
            EXPECT_EQ(sink.bytes, blobOf(1000.0f));
        }
    }
    EXPECT_FALSE(state->save(plugin.plugin(), nullptr));
    EXPECT_FALSE(state->load(plugin.plugin(), nullptr));
}

TEST_F(ClapHostileHost, TextsAreTheVst3OnesAndTooSmallBuffersAreRefused)
{
    ClapInstance plugin(*module);
    ASSERT_TRUE(plugin.create());
    const clap_plugin_params_t* params = plugin.params();
    const clap_plugin_t* p = plugin.plugin();
    clap_param_info_t info{};
    ASSERT_TRUE(params->get_info(p, 0, &info));
    EXPECT_EQ(info.id, cutoffId);
    EXPECT_STREQ(info.name, "Cutoff");
    EXPECT_EQ(info.min_value, 0.0);
    EXPECT_EQ(info.max_value, 1.0);
    EXPECT_EQ(info.default_value, normalizedOf(1000.0));
    EXPECT_FALSE(params->get_info(p, 1, &info));
    EXPECT_FALSE(params->get_info(p, 0, nullptr));

    char text[16];
    ASSERT_TRUE(params->value_to_text(p, cutoffId, normalized2k, text, sizeof text));
    EXPECT_STREQ(text, "2000.00");
    // A marker that shows whether the refused call below touched the buffer.
    std::strcpy(text, "kept");
    // "2000.00" takes 7 characters and a terminator, 8 bytes in all, so 7 is one too few. The text
    // is refused whole, not cut short.
    EXPECT_FALSE(params->value_to_text(p, cutoffId, normalized2k, text, 7));
    EXPECT_STREQ(text, "kept");
    EXPECT_FALSE(params->value_to_text(p, 0x12345678, 0.5, text, sizeof text));

    // A value outside the range is the range's end: hosts take the result as
    // a value of the parameter, which lies from 0 to 1.
    const struct {
        const char* text;
        bool parses;
        double normalized;
    } entries[] = {
        {"2k", true, normalizedOf(2000.0)}, {"2 kHz", true, normalizedOf(2000.0)}, {"440", true, normalizedOf(440.0)},
        {"5", true, 0.0},  {"20001", true, 1.0}, {"1000k", true, 1.0}, {"abc", false, 0}, {"0", false, 0},
        {"-5", false, 0},
    };
    for (const auto& e : entries) {
        // Lies outside 0 to 1, so a call that reports success without writing its result cannot
        // match an expected value.
        double value = -1.0;
        EXPECT_EQ(params->text_to_value(p, cutoffId, e.text, &value), e.parses) << e.text;
        if (e.parses) {
            EXPECT_EQ(value, e.normalized) << e.text;
        }
    }
    double value = 0.0;
    EXPECT_FALSE(params->text_to_value(p, cutoffId, nullptr, &value));
    EXPECT_FALSE(params->get_value(p, 0x12345678, &value));
}

} // namespace
