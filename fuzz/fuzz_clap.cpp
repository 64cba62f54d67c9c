// Fuzz target: host call sequences against one CLAP instance, reached only
// through clap_entry and its tables. Activation at any rate, resets, process
// blocks of any length with any port layout, null or present buffers and
// lists, events of any space, type, size, time and value (and lists whose
// size lies), flushes, parameter texts, and state loads and saves through
// streams that short-read, fail or lie. Buffers and events are never shorter
// than the harness announces them, and each lies alone on the heap, so any
// access past one is caught.
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clap/clap_plugin.h"
#include "fuzz/fuzz_host.h"
#include "host/clap_host.h"
#include "tests/support/test_support.h"

extern "C" const clap_plugin_entry_t clap_entry;

namespace {

// Serves both as the maximum block size given to activate and as the longest block that process()
// backs with memory. A random 32-bit frame count near 4 billion would otherwise ask for some 16 GB
// of floats.
constexpr uint32_t largestBuffer = 512;

// An input event list built from fuzzer bytes. The list's ctx points back at this object, so it
// must stay where it was built and outlive the call that receives it; a move would leave ctx
// pointing at the old place.
struct FuzzEvents {
    clap_input_events_t list{};
    std::vector<std::unique_ptr<uint8_t[]>> events;
    // What size() reports, kept apart from events.size() so that the list can promise more or
    // fewer events than it has.
    uint32_t claimed = 0;

    explicit FuzzEvents(FuzzedDataProvider& in)
    {
        const int count = in.ConsumeIntegralInRange(0, 4);
        for (int e = 0; e < count; ++e) {
            // The event's memory is never shorter than its header says it is.
            const uint32_t size = in.ConsumeBool() ? sizeof(clap_event_param_value_t)
                                                   : in.ConsumeIntegralInRange<uint32_t>(16, 64);
            auto bytes = std::make_unique<uint8_t[]>(size);
            std::memset(bytes.get(), 0, size);
            // The smallest size, 16, is exactly the header, so the copy below fits. Times are not
            // sorted, and half of them may be any 32-bit number, far beyond the block. One event
            // in eight lies outside the core event space 0.
            clap_event_header_t header{size, in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 80)
                                                              : in.ConsumeIntegral<uint32_t>(),
                                       static_cast<uint16_t>(in.ConsumeIntegralInRange(0, 7) == 0 ? 1 : 0),
                                       static_cast<uint16_t>(in.ConsumeBool() ? CLAP_EVENT_PARAM_VALUE
                                                                              : in.ConsumeIntegralInRange(0, 12)),
                                       0};
            std::memcpy(bytes.get(), &header, sizeof header);
            // The type is drawn independently of the size, so a parameter event may be only 16
            // bytes long, with no id or value behind its header. The plug-in has to look at the
            // size before it reads either.
            if (size >= sizeof(clap_event_param_value_t)) {
                auto* value = reinterpret_cast<clap_event_param_value_t*>(bytes.get());
                value->param_id = in.ConsumeBool() ? cutoffId : in.ConsumeIntegral<uint32_t>();
                // Half the values are ordinary ones from 0 to 1; the rest are raw bit patterns,
                // which include NaN, infinities and huge numbers.
                value->value = in.ConsumeBool() ? in.ConsumeProbability<double>()
                                                : std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
            }
            events.push_back(std::move(bytes));
        }
        claimed = in.ConsumeBool() ? static_cast<uint32_t>(events.size()) : in.ConsumeIntegral<uint32_t>();
        list.ctx = this;
        list.size = [](const clap_input_events_t* l) { return static_cast<const FuzzEvents*>(l->ctx)->claimed; };
        // An index past the real events yields null. With 2 events and a claimed count of 1000,
        // index 2 and up all return null, which the plug-in must survive.
        list.get = [](const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t* {
            const auto* self = static_cast<const FuzzEvents*>(l->ctx);
            return index < self->events.size() ? reinterpret_cast<const clap_event_header_t*>(self->events[index].get())
                                               : nullptr;
        };
    }
};

// A stream whose every call returns what the fuzzer picks: short, failing,
// or claiming more than it was asked for (only what fits is copied).
struct FuzzStream {
    // Borrowed, and shared with the harness: each stream call consumes input, so the plug-in's own
    // calls help decide what is drawn next.
    FuzzedDataProvider* in;
    std::vector<uint8_t> bytes;
    size_t at = 0;

    // One call in eight fails and one returns any 64-bit number. The others move 0 to 5 bytes but
    // no more than asked, so a 4-byte value may arrive in pieces: a request for 4 that draws 2
    // leaves 2 to fetch.
    int64_t answer(uint64_t size)
    {
        switch (in->ConsumeIntegralInRange(0, 7)) {
        case 0: return -1;
        case 1: return in->ConsumeIntegral<int64_t>();
        default: return static_cast<int64_t>(std::min<uint64_t>(size, in->ConsumeIntegralInRange<uint64_t>(0, 5)));
        }
    }
};

int64_t streamRead(const clap_istream_t* stream, void* buffer, uint64_t size)
{
    auto* s = static_cast<FuzzStream*>(stream->ctx);
    const int64_t n = s->answer(size);
    // Bounded by the answer, the request and the bytes left, so neither buffer is overrun however
    // large the answer is.
    const size_t copied = n > 0 ? std::min({static_cast<size_t>(n), static_cast<size_t>(size), s->bytes.size() - s->at})
                                : 0;
    if (copied > 0)
        std::memcpy(buffer, s->bytes.data() + s->at, copied);
    s->at += copied;
    // With nothing to copy, a positive answer becomes 0, the end of the stream. Otherwise the
    // answer stands even if it exceeds the copy: asked for 4 with 2 left, an answer of 4 copies 2
    // and still reports 4.
    return n > 0 && copied == 0 ? 0 : n;
}

int64_t streamWrite(const clap_ostream_t* stream, const void*, uint64_t size)
{
    return static_cast<FuzzStream*>(stream->ctx)->answer(size);
}

// One plug-in instance from entry init to deinit, created anew for each fuzz input. The extension
// tables are fetched only after init, as CLAP requires.
struct Session {
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;

    Session()
    {
        FUZZ_CHECK(clap_entry.init("/fuzz/qvfx_hipass.clap"));
        const auto* factory = static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin(factory, clapTestHost(), "com.velmoran.qvfx-hipass");
        // FUZZ_CHECK evaluates its condition in every build, unlike assert, so the init call may
        // stand inside it.
        FUZZ_CHECK(plugin != nullptr && plugin->init(plugin));
        params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    }
    ~Session()
    {
        // The last operation may have left the plug-in active, and CLAP wants it inactive before
        // destroy. The call is made even if activation never happened or was already undone.
        plugin->deactivate(plugin);
        plugin->destroy(plugin);
        clap_entry.deinit();
    }

    // Whatever the host did, the audio side holds constrained cutoffs and finite history.
    void checkValues() const
    {
        // Looks past the CLAP tables into the plug-in's own fields. Everything runs on one thread,
        // so nothing changes them meanwhile.
        const FilterFields& f = static_cast<ClapPlugin*>(plugin->plugin_data)->filter;
        // Comparisons with NaN are false, so a NaN cutoff fails here as well.
        auto constrained = [](float v) { return v >= 20.0f && v <= 20000.0f; };
        FUZZ_CHECK(constrained(f.engine.design.cutoff_goal));
        FUZZ_CHECK(constrained(f.processorValues[0]) && constrained(f.syncValues[0]));
        FUZZ_CHECK(std::isfinite(f.engine.history.lp_prev) && std::isfinite(f.engine.history.hp_scaled_prev));
    }

    void process(FuzzedDataProvider& in)
    {
        const uint32_t frames = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 80) : in.ConsumeIntegral<uint32_t>();
        // A block longer than any buffer the harness holds comes without buffers.
        const bool fits = frames <= largestBuffer;
        // Each call draws afresh, so input and output can be null independently. Zero frames still
        // give a buffer of one float, not a null pointer.
        auto makeBuffer = [&]() -> std::unique_ptr<float[]> {
            if (!fits || in.ConsumeIntegralInRange(0, 7) == 0)
                return nullptr;
            auto buffer = std::make_unique<float[]>(frames == 0 ? 1 : frames);
            // Only the first 8 samples are raw bit patterns, NaN and infinity among them; a
            // constant fills the rest, so a long block costs at most 32 bytes of fuzz input.
            for (uint32_t i = 0; i < frames; ++i)
                buffer[i] = i < 8 ? std::bit_cast<float>(in.ConsumeIntegral<uint32_t>()) : 0.25f;
            return buffer;
        };
        std::unique_ptr<float[]> inBuffer = makeBuffer();
        std::unique_ptr<float[]> outBuffer = in.ConsumeIntegralInRange(0, 3) == 0 ? nullptr : makeBuffer();
        float* inChannels[1] = {inBuffer.get()};
        float* outChannels[1] = {in.ConsumeIntegralInRange(0, 3) == 0 ? inBuffer.get() : outBuffer.get()}; // in place
        clap_audio_buffer_t input = {in.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : inChannels, nullptr,
                                     in.ConsumeIntegralInRange<uint32_t>(0, 2), 0, 0};
        clap_audio_buffer_t output = {in.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : outChannels, nullptr,
                                      in.ConsumeIntegralInRange<uint32_t>(0, 2), 0, 0};
        // One channel's buffer is all the harness holds: a port that claims
        // more gets a table of one, which the plug-in must not read past.
        input.channel_count = std::min<uint32_t>(input.channel_count, 1);
        // Draws of 0, 1 and 2 become 0, 1 and 1, matching the one-entry channel tables.
        output.channel_count = std::min<uint32_t>(output.channel_count, 1);
        FuzzEvents events(in);
        // Port counts and port pointers are drawn separately, so a count of 1 may come with a null
        // pointer. Braced initializers are evaluated left to right, which keeps the order of the
        // draws, and so the replay of an input, the same on every compiler.
        const clap_process_t data = {-1, frames, nullptr, in.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : &input,
                                     in.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : &output,
                                     in.ConsumeIntegralInRange<uint32_t>(0, 1), in.ConsumeIntegralInRange<uint32_t>(0, 1),
                                     in.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : &events.list, nullptr};
        // The status is ignored: the call may come before activation or exceed the announced block
        // size, and any answer will do as long as memory and checkValues() hold.
        plugin->process(plugin, &data);
    }

    void load(FuzzedDataProvider& in)
    {
        // 0 to 6 bytes cover a state shorter than one float, exactly one, and one with bytes left
        // over.
        FuzzStream source{&in, in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 6))};
        if (in.ConsumeBool() && source.bytes.size() >= 4) {
            // Random bytes seldom form a plausible frequency, so half the time a full-length state
            // gets a number on either side of the 20 to 20000 Hz range, or infinity.
            const float hz = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<float>(-1e6f, 1e6f) : INFINITY;
            std::memcpy(source.bytes.data(), &hz, 4);
        }
        const clap_istream_t stream = {&source, streamRead};
        state->load(plugin, in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : &stream);
    }

    void save(FuzzedDataProvider& in)
    {
        FuzzStream sink{&in, {}};
        const clap_ostream_t stream = {&sink, streamWrite};
        state->save(plugin, &stream);
    }

    void texts(FuzzedDataProvider& in)
    {
        char text[64];
        // Never more than the array holds, and 0 is included: then not even a terminator may be
        // written.
        const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, sizeof text);
        params->value_to_text(plugin, cutoffId, std::bit_cast<double>(in.ConsumeIntegral<uint64_t>()), text, capacity);
        const std::string typed = in.ConsumeRandomLengthString(40);
        double value = 0.0;
        params->text_to_value(plugin, cutoffId, typed.c_str(), &value);
        params->get_value(plugin, cutoffId, &value);
        // Tests the result of get_value, not the parsed text. Under the logarithmic mapping 20 Hz
        // gives log(1) = 0 exactly, while 20000 Hz divides by a rounded span and may land just
        // above 1, hence the slack.
        FUZZ_CHECK(value >= 0.0 && value <= 1.0 + 1e-12);
    }
};

} // namespace

// Spends the input on one operation after another until no bytes remain. Choosing an operation
// takes at least a byte, so the loop ends; a draw made after the data runs out gets a default
// value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Session session;
    while (in.remaining_bytes() > 0) {
        const clap_plugin_t* p = session.plugin;
        // No order is imposed: processing before activation, activating twice or stopping what
        // never started are all reachable.
        switch (in.ConsumeIntegralInRange(0, 8)) {
        case 0: {
            const double rate = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<double>(1.0, 400000.0)
                                                 : std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
            p->activate(p, rate, 1, largestBuffer);
            break;
        }
        case 1: p->deactivate(p); break;
        case 2: in.ConsumeBool() ? (void)p->start_processing(p) : p->stop_processing(p); break;
        case 3: p->reset(p); break;
        case 4: {
            FuzzEvents events(in);
            session.params->flush(p, in.ConsumeBool() ? &events.list : nullptr, nullptr);
            break;
        }
        case 5: session.load(in); break;
        case 6: session.save(in); break;
        case 7: session.texts(in); break;
        default: session.process(in); break;
        }
        // Checked after every operation, so a broken value is caught at the call that caused it
        // and not some steps later.
        session.checkValues();
    }
    return 0;
}
