// The block-edge rule written once more, apart from the module's code, as a
// model that drives an engine of its own; the three loaded modules must give
// its output to the bit and its saved values, through random sessions of
// lists a host may send: several queues (or events) for the cutoff, foreign
// ids, values that are not numbers or lie outside 0 to 1, points before, in
// and after the block and (in VST 3 queues) out of order, state loads and
// saves between blocks, flushes and activations.
//
// The rule, per edge of a block, beside what every format shares
// (tests/edge_model.h):
// - VST 3: every queue in the list's order; at the block start a queue gives
//   its point 0 if that lies at offset 0 (of several points at offset 0 in a
//   row, the last), at the block end its last point if that lies after
//   offset 0; so of two queues for the cutoff the later wins;
// - CLAP: in a time-ordered list, at the block start the last cutoff value
//   among the events at time 0, at the block end the last among the later
//   ones; a flush takes the last cutoff value of any time;
// - LV2: the control port's value at each run, before the block;
// - Audio Unit: first SetParameter's (the last one set for offset 0 before
//   the frames, the last set for a later offset after them), then
//   ScheduleParameters' (the last immediate event at offset 0 before the
//   frames, after them the one furthest on, of two at one offset the later).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/clap_host.h"
#include "host/module_loader.h"
#include "host/parameter_changes.h"
#include "host/plugin_instance.h"
#ifdef QV_LV2_BUNDLE
#include "host/lv2_host.h"
#endif
#ifdef QV_AU_BUNDLE
#include "host/au_host.h"
#endif
#include "tests/edge_model.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t foreignId = 0x12345678;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A normalized value as a hostile list may carry it.
double randomNormalized(Prng& r)
{
    constexpr double special[] = {0.0, 1.0, -0.5, 1.5, notANumber, 0.5663233347244422, -1e300, 1e300};
    return r.below(5) == 0 ? special[r.below(std::size(special))] : r.unit();
}

// A sample offset (or time) at, before, inside or after a block of `size`.
int32_t randomOffset(Prng& r, int32_t size)
{
    switch (r.below(6)) {
    case 0:
    case 1: return 0;
    case 2: return -1 - static_cast<int32_t>(r.below(3));
    case 3: return size + static_cast<int32_t>(r.below(3));
    default: return size > 0 ? static_cast<int32_t>(r.below(static_cast<uint32_t>(size))) : 0;
    }
}

constexpr float randomLoads[] = {440.0f, 5.0f, 100000.0f, INFINITY, -INFINITY, 1000.0f, 1234.5f, 20000.0f};
constexpr double sessionRates[] = {44100.0, 48000.0, 96000.0};
constexpr int sessions = 60;
constexpr int blocksPerSession = 40;

// What each session does between blocks, the same for every format.
enum class Step { block, flush, load, save, reactivate };

Step randomStep(Prng& r)
{
    switch (r.below(16)) {
    case 0: return Step::flush;
    case 1: return Step::load;
    case 2: return Step::save;
    case 3: return Step::reactivate;
    default: return Step::block;
    }
}

int32_t randomBlockSize(Prng& r)
{
    constexpr int32_t sizes[] = {0, 1, 2, 31, 64, 137, 256};
    return sizes[r.below(std::size(sizes))];
}

// ---- VST 3: queues of points ----

using Points = std::vector<std::pair<int32_t, double>>;
struct Queue {
    uint32_t id;
    Points points;
};

// A queue holds one point per offset, as a host's queue keeps them, here
// sometimes out of order.
Queue randomQueue(Prng& r, int32_t size)
{
    Queue q{r.below(4) == 0 ? foreignId : cutoffId, {}};
    const uint32_t count = r.below(5);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t offset = randomOffset(r, size);
        if (std::none_of(q.points.begin(), q.points.end(), [&](const auto& p) { return p.first == offset; }))
            q.points.emplace_back(offset, randomNormalized(r));
    }
    if (r.below(3) != 0)
        std::sort(q.points.begin(), q.points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return q;
}

std::optional<double> queueEdgeValue(const Points& points, bool blockStart)
{
    if (points.empty())
        return std::nullopt;
    if (blockStart) {
        if (points[0].first != 0)
            return std::nullopt;
        size_t last = 0;
        while (last + 1 < points.size() && points[last + 1].first == 0)
            ++last;
        return points[last].second;
    }
    if (points.back().first <= 0)
        return std::nullopt;
    return points.back().second;
}

void modelQueues(EdgeModel& model, const std::vector<Queue>& queues, bool blockStart)
{
    for (const Queue& q : queues)
        if (q.id == cutoffId)
            if (const std::optional<double> v = queueEdgeValue(q.points, blockStart))
                model.changeNormalized(*v);
}

class Vst3Session {
public:
    static constexpr bool hasState = true;
    Vst3Session() : plugin_(loaded(module_)) { EXPECT_TRUE(plugin_.create()); }
    bool activate(double rate) { return plugin_.activate(rate, 4096); }
    void deactivate() { EXPECT_EQ(plugin_.deactivate(), kResultOk); }
    bool load(float hz) { return plugin_.setState(hz) == kResultOk; }
    float save()
    {
        float hz = -1.0f;
        EXPECT_EQ(plugin_.getState(&hz), kResultOk);
        return hz;
    }
    bool process(const float* in, float* out, int32_t size, const std::vector<Queue>& queues)
    {
        ParameterChanges changes;
        for (const Queue& q : queues)
            changes.add(q.id, q.points);
        return plugin_.process(in, out, size, changes.changes()) == kResultOk;
    }

private:
    static IPluginFactory3* loaded(LoadedModule& module)
    {
        EXPECT_TRUE(module.load(QV_MODULE_FILE)) << module.error();
        return module.factory();
    }
    LoadedModule module_;
    PluginInstance plugin_;
};

// ---- CLAP: one time-ordered event list ----

enum class EventKind { cutoff, foreignParam, foreignSpace, otherType, cutShort };

struct Event {
    uint32_t time;
    EventKind kind;
    double value;
};

class EventList {
public:
    explicit EventList(const std::vector<Event>& events)
    {
        for (const Event& e : events) {
            clap_event_param_value_t v{};
            v.header = {sizeof v, e.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            v.param_id = e.kind == EventKind::foreignParam ? foreignId : cutoffId;
            v.note_id = v.port_index = v.channel = v.key = -1;
            v.value = e.value;
            if (e.kind == EventKind::foreignSpace)
                v.header.space_id = 7;
            if (e.kind == EventKind::otherType)
                v.header.type = 0; // a note-on's
            if (e.kind == EventKind::cutShort)
                v.header.size = sizeof(clap_event_header_t);
            events_.push_back(v);
        }
        list_.ctx = this;
        list_.size = [](const clap_input_events_t* l) {
            return static_cast<uint32_t>(static_cast<const EventList*>(l->ctx)->events_.size());
        };
        list_.get = [](const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t* {
            const auto& events = static_cast<const EventList*>(l->ctx)->events_;
            return index < events.size() ? &events[index].header : nullptr;
        };
    }
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    const clap_input_events_t* list() const { return &list_; }

private:
    std::vector<clap_event_param_value_t> events_;
    clap_input_events_t list_{};
};

std::vector<Event> randomEvents(Prng& r, int32_t size)
{
    std::vector<Event> events;
    const uint32_t count = r.below(7);
    for (uint32_t i = 0; i < count; ++i) {
        const auto kind = static_cast<EventKind>(r.below(3) != 0 ? 0 : r.below(5));
        events.push_back({static_cast<uint32_t>(std::max(randomOffset(r, size), 0)), kind, randomNormalized(r)});
    }
    // In time order, as CLAP hosts send them.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    return events;
}

enum class ClapEdge { blockStart, blockEnd, flush };

std::optional<double> eventsEdgeValue(const std::vector<Event>& events, ClapEdge edge)
{
    std::optional<double> value;
    for (const Event& e : events)
        if (e.kind == EventKind::cutoff && (edge == ClapEdge::flush || (e.time == 0) == (edge == ClapEdge::blockStart)))
            value = e.value;
    return value;
}

void modelEvents(EdgeModel& model, const std::vector<Event>& events, ClapEdge edge)
{
    if (const std::optional<double> v = eventsEdgeValue(events, edge))
        model.changeNormalized(*v);
}

class ClapSession {
public:
    static constexpr bool hasState = true;
    ClapSession()
    {
        EXPECT_TRUE(module_.load(QV_CLAP_FILE)) << module_.error();
        EXPECT_TRUE(plugin_.create());
    }
    bool activate(double rate) { return plugin_.activate(rate, 4096); }
    void deactivate() { plugin_.deactivate(); }
    bool load(float hz) { return plugin_.load(hz); }
    float save()
    {
        float hz = -1.0f;
        EXPECT_TRUE(plugin_.save(&hz));
        return hz;
    }
    bool process(const float* in, float* out, int32_t size, const std::vector<Event>& events)
    {
        const EventList list(events);
        return plugin_.process(in, out, static_cast<uint32_t>(size), list.list()) == CLAP_PROCESS_CONTINUE;
    }
    void flush(const std::vector<Event>& events)
    {
        const EventList list(events);
        plugin_.flush(list.list());
    }

private:
    ClapModule module_;
    ClapInstance plugin_{module_};
};

// One session's blocks through the module and the model; the first block
// that differs (or save) is reported, with the session and block that show it.
template <class Session, class MakeList, class ModelEdges, class Process>
void compareSessions(MakeList makeList, ModelEdges modelEdges, Process process)
{
    for (int s = 0; s < sessions; ++s) {
        Prng r{0x9e3779b9u ^ static_cast<uint32_t>(s * 7919 + 1)};
        Session plugin;
        EdgeModel model;
        double rate = sessionRates[r.below(std::size(sessionRates))];
        ASSERT_TRUE(plugin.activate(rate));
        model.activate(static_cast<float>(rate));
        const std::vector<float> input = noise(static_cast<size_t>(blocksPerSession) * 256, s + 1);
        std::vector<float> out(256), expected(256);
        size_t at = 0;
        for (int b = 0; b < blocksPerSession; ++b) {
            SCOPED_TRACE("session " + std::to_string(s) + ", step " + std::to_string(b));
            const Step step = randomStep(r);
            if (!Session::hasState && (step == Step::load || step == Step::save))
                continue;
            if (step == Step::load) {
                const float hz = randomLoads[r.below(std::size(randomLoads))];
                ASSERT_TRUE(plugin.load(hz));
                model.load(hz);
            } else if (step == Step::save) {
                ASSERT_EQ(plugin.save(), model.saved());
            } else if (step == Step::reactivate) {
                plugin.deactivate();
                if (Session::hasState) // an LV2 instance keeps its rate
                    rate = sessionRates[r.below(std::size(sessionRates))];
                ASSERT_TRUE(plugin.activate(rate));
                model.activate(static_cast<float>(rate));
            }
            if (step != Step::block && step != Step::flush)
                continue;
            const int32_t size = step == Step::flush ? 0 : randomBlockSize(r);
            const auto list = makeList(r, size);
            model.blockStart();
            modelEdges(model, list, step, true);
            model.run(input.data() + at, expected.data(), size);
            modelEdges(model, list, step, false);
            ASSERT_TRUE(process(plugin, input.data() + at, out.data(), size, list, step));
            ASSERT_EQ(bitsOf({out.begin(), out.begin() + size}), bitsOf({expected.begin(), expected.begin() + size}));
            at += static_cast<size_t>(size);
        }
        if constexpr (Session::hasState) {
            ASSERT_EQ(plugin.save(), model.saved());
        }
    }
}

TEST(BlockEdgeModel, Vst3AgreesOnRandomListsWithRepeatedQueues)
{
    compareSessions<Vst3Session>(
        [](Prng& r, int32_t size) {
            std::vector<Queue> queues;
            for (uint32_t n = r.below(4); n > 0; --n)
                queues.push_back(randomQueue(r, size));
            return queues;
        },
        [](EdgeModel& model, const std::vector<Queue>& queues, Step, bool blockStart) {
            modelQueues(model, queues, blockStart);
        },
        [](Vst3Session& plugin, const float* in, float* out, int32_t size, const std::vector<Queue>& queues, Step) {
            return plugin.process(in, out, size, queues);
        });
}

// A flush step is CLAP's own call; the block steps are process calls.
TEST(BlockEdgeModel, ClapAgreesOnRandomEventLists)
{
    compareSessions<ClapSession>(
        randomEvents,
        [](EdgeModel& model, const std::vector<Event>& events, Step step, bool blockStart) {
            if (step == Step::flush) {
                if (blockStart)
                    modelEvents(model, events, ClapEdge::flush);
                return;
            }
            modelEvents(model, events, blockStart ? ClapEdge::blockStart : ClapEdge::blockEnd);
        },
        [](ClapSession& plugin, const float* in, float* out, int32_t size, const std::vector<Event>& events,
           Step step) {
            if (step != Step::flush)
                return plugin.process(in, out, size, events);
            plugin.flush(events);
            return true;
        });
}

#ifdef QV_LV2_BUNDLE
// LV2 has no state and no lists: the port's value at each run is the list.
// The host keeps the port, and an instance keeps the rate it was made with.
class Lv2Session {
public:
    static constexpr bool hasState = false;
    Lv2Session() { EXPECT_TRUE(module_.load(QV_LV2_BUNDLE)) << module_.error(); }
    bool activate(double rate)
    {
        if (rate == rate_) {
            plugin_.restart();
            return true;
        }
        rate_ = rate;
        return plugin_.start(rate);
    }
    void deactivate() {}
    bool load(float) { return false; }
    float save() { return 0.0f; }
    bool process(const float* in, float* out, int32_t size, float portHz)
    {
        plugin_.run(in, out, static_cast<uint32_t>(size), portHz);
        return true;
    }

private:
    Lv2Module module_;
    Lv2Instance plugin_{module_};
    double rate_ = 0.0;
};

TEST(BlockEdgeModel, Lv2AgreesOnRandomPortValues)
{
    compareSessions<Lv2Session>(
        [](Prng& r, int32_t) {
            constexpr float special[] = {NAN, 5.0f, 1e6f, INFINITY, -INFINITY, 20.0f, 20000.0f, 1000.0f};
            return r.below(3) == 0 ? special[r.below(std::size(special))]
                                   : static_cast<float>(20.0 * std::pow(1000.0, r.unit()));
        },
        [](EdgeModel& model, float portHz, Step, bool blockStart) {
            if (blockStart)
                model.change(portHz);
        },
        [](Lv2Session& plugin, const float* in, float* out, int32_t size, float portHz, Step) {
            return plugin.process(in, out, size, portHz);
        });
}
#endif

#ifdef QV_AU_BUNDLE
// What an Audio Unit host does before a render: SetParameter calls and one
// ScheduleParameters list, in Hz.
struct AuCall {
    bool scheduled; // else SetParameter
    uint32_t offset;
    float hz;
    uint32_t id;
};

std::vector<AuCall> randomAuCalls(Prng& r, int32_t size)
{
    std::vector<AuCall> calls;
    for (uint32_t n = r.below(5); n > 0; --n) {
        const auto hz = static_cast<float>(paramNormalizedToPlain(cutoffEntry, randomNormalized(r)));
        calls.push_back({r.below(2) == 0, static_cast<uint32_t>(std::max(randomOffset(r, size), 0)), hz,
                         r.below(5) == 0 ? foreignId : cutoffId});
    }
    return calls;
}

void modelAuCalls(EdgeModel& model, const std::vector<AuCall>& calls, bool blockStart)
{
    std::optional<float> set, scheduled;
    uint32_t furthest = 0;
    for (const AuCall& c : calls) {
        if (c.id != cutoffId || !std::isfinite(c.hz) || (c.offset == 0) != blockStart)
            continue;
        if (!c.scheduled)
            set = c.hz;
        else if (blockStart || c.offset >= furthest) {
            scheduled = c.hz;
            furthest = c.offset;
        }
    }
    for (const std::optional<float>& hz : {set, scheduled})
        if (hz)
            model.change(*hz);
}

class AuSession {
public:
    static constexpr bool hasState = true;
    AuSession()
    {
        EXPECT_TRUE(module_.load(QV_AU_BUNDLE)) << module_.error();
        EXPECT_TRUE(plugin_.open());
    }
    bool activate(double rate) { return plugin_.start(rate); }
    void deactivate() { EXPECT_EQ(plugin_.uninitialize(), noErr); }
    bool load(float hz) { return plugin_.load(hz); }
    float save()
    {
        float hz = -1.0f;
        EXPECT_TRUE(plugin_.save(&hz));
        return hz;
    }
    bool process(const float* in, float* out, int32_t size, const std::vector<AuCall>& calls)
    {
        std::vector<AudioUnitParameterEvent> events;
        for (const AuCall& c : calls) {
            if (!c.scheduled) {
                plugin_.setParameter(c.id, c.hz, c.offset);
                continue;
            }
            AudioUnitParameterEvent e{kAudioUnitScope_Global, 0, c.id, kParameterEvent_Immediate, {}};
            e.eventValues.immediate = {c.offset, c.hz};
            events.push_back(e);
        }
        std::vector<float> input(in, in + size);
        return plugin_.scheduleParameters(events.data(), static_cast<uint32_t>(events.size())) == noErr &&
               plugin_.process(input.data(), out, static_cast<uint32_t>(size)) == noErr;
    }

private:
    AuModule module_;
    AuInstance plugin_{module_};
};

TEST(BlockEdgeModel, AudioUnitAgreesOnRandomCallsAndEvents)
{
    compareSessions<AuSession>(
        randomAuCalls,
        [](EdgeModel& model, const std::vector<AuCall>& calls, Step, bool blockStart) {
            modelAuCalls(model, calls, blockStart);
        },
        [](AuSession& plugin, const float* in, float* out, int32_t size, const std::vector<AuCall>& calls, Step) {
            return plugin.process(in, out, size, calls);
        });
}
#endif

// Two queues for the cutoff in one list: the later wins at each edge, and
// the queues beside them (another id, a value that is no number) change
// nothing. The saved value after the block is the one that won.
struct RepeatedQueueCase {
    const char* description;
    std::vector<Queue> queues;
    float savedHz;
};

std::vector<RepeatedQueueCase> repeatedQueueCases()
{
    const double hz500 = normalizedOf(500), hz3000 = normalizedOf(3000), hz700 = normalizedOf(700);
    return {
        {"two queues at offset 0, the later wins", {{cutoffId, {{0, hz3000}}}, {cutoffId, {{0, hz500}}}}, 500.0f},
        {"two queues later in the block, the later wins",
         {{cutoffId, {{10, hz3000}}}, {cutoffId, {{20, hz500}}}},
         500.0f},
        {"the later queue wins at the block end though its point is earlier",
         {{cutoffId, {{0, hz3000}, {30, hz700}}}, {cutoffId, {{15, hz500}}}},
         500.0f},
        {"a later queue without a point at an edge leaves the earlier one's",
         {{cutoffId, {{0, hz3000}}}, {cutoffId, {{0, hz500}}}, {cutoffId, {{-1, hz700}}}},
         500.0f},
        {"another id between them changes nothing",
         {{cutoffId, {{0, hz3000}}}, {foreignId, {{0, hz700}}}, {cutoffId, {{0, hz500}}}},
         500.0f},
        {"a later value that is no number leaves the earlier one's",
         {{cutoffId, {{0, hz3000}}}, {cutoffId, {{0, notANumber}}}},
         3000.0f},
    };
}

void PrintTo(const RepeatedQueueCase& c, std::ostream* out) { *out << c.description; }

class RepeatedQueues : public testing::TestWithParam<RepeatedQueueCase> {};

TEST_P(RepeatedQueues, TheLaterQueueWins)
{
    const RepeatedQueueCase& c = GetParam();
    Vst3Session plugin;
    EdgeModel model;
    ASSERT_TRUE(plugin.activate(48000.0));
    model.activate(48000.0f);
    const std::vector<float> input = noise(2 * 64, 3);
    std::vector<float> out(64), expected(64);
    for (int block = 0; block < 2; ++block) { // the second block plays the glide
        const std::vector<Queue> queues = block == 0 ? c.queues : std::vector<Queue>{};
        model.blockStart();
        modelQueues(model, queues, true);
        model.run(input.data() + 64 * block, expected.data(), 64);
        modelQueues(model, queues, false);
        ASSERT_TRUE(plugin.process(input.data() + 64 * block, out.data(), 64, queues));
        EXPECT_EQ(bitsOf(out), bitsOf(expected)) << "block " << block;
    }
    EXPECT_EQ(model.saved(), c.savedHz);
    EXPECT_EQ(plugin.save(), c.savedHz);
}

INSTANTIATE_TEST_SUITE_P(BlockEdgeModel, RepeatedQueues, testing::ValuesIn(repeatedQueueCases()),
                         [](const auto& info) { return caseNameOf(info.param.description); });

} // namespace
