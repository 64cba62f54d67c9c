// The process call and the parameter flush. Audio thread (flush: also the
// main thread while inactive): nothing allocates, makes a system call or
// waits; the state lock is only tried, at each edge.
#include <cstring>

#include "clap/clap_plugin.h"
#include "dsp/float_env.h"
#include "shared/block_edge.h"
#include "shared/plugin_description.h"

namespace {

enum class Edge { blockStart, blockEnd, anyTime };

// The cutoff's value in this event, or false for any other event (another
// space, type or parameter, or a size too small for a value event).
bool cutoffValue(const clap_event_header_t* event, double* value)
{
    if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID || event->type != CLAP_EVENT_PARAM_VALUE ||
        event->size < sizeof(clap_event_param_value_t))
        return false;
    const auto* change = reinterpret_cast<const clap_event_param_value_t*>(event);
    if (change->param_id != cutoffParameter.id)
        return false;
    *value = change->value;
    return true;
}

// The one change this edge takes (the rule of shared/block_edge.h): at the
// block start the last cutoff value among the events at time 0, which lead
// a time-ordered list; at the block end the last among those later; for a
// flush, the last of any time. Where a list's events stop (the first later
// one at the block start; the real end, where a size that claims too much
// meets a null event) is found by halving. From there the walk goes back to
// the value, however far, so that the value that wins is never dropped; a
// null event ends it.
bool edgeValue(const clap_input_events_t* events, Edge edge, double* value)
{
    if (events == nullptr || events->size == nullptr || events->get == nullptr)
        return false;
    auto event = [events](uint64_t i) { return events->get(events, static_cast<uint32_t>(i)); };
    const uint64_t count = events->size(events);
    uint64_t end = count;
    if (edge == Edge::blockStart || (count > 0 && event(count - 1) == nullptr))
        end = firstBeyond(count, [&](uint64_t i) {
            const clap_event_header_t* e = event(i);
            return e == nullptr || (edge == Edge::blockStart && e->time != 0);
        });
    for (uint64_t i = end; i-- > 0;) {
        const clap_event_header_t* e = event(i);
        if (e == nullptr || (edge == Edge::blockEnd && e->time == 0))
            return false;
        if (cutoffValue(e, value))
            return true;
    }
    return false;
}

// One block edge: reconcile where the lock is free, then the event's change.
void applyEdge(ClapPlugin* record, const clap_input_events_t* events, Edge edge)
{
    FilterFields* filter = &record->filter;
    const bool locked = filterEdgeBegin(filter);
    double normalized = 0.0;
    if (edgeValue(events, edge, &normalized))
        filterEdgeChange(filter, parameterCutoff, normalized, locked);
    filterEdgeEnd(filter, locked);
}

// Channel 0 of the port list's first port, or null.
template <class Buffer>
float* firstChannel(Buffer* ports, uint32_t count)
{
    if (ports == nullptr || count == 0 || ports[0].channel_count == 0 || ports[0].data32 == nullptr)
        return nullptr;
    return ports[0].data32[0];
}

} // namespace

// Only 32-bit blocks of the declared ports are filtered; a block without
// them (or before activation, or longer than the engine takes) is an error,
// its output channel zeroed where there is one. Changes are taken either way.
clap_process_status clapProcess(const clap_plugin_t* plugin, const clap_process_t* process)
{
    ClapPlugin* record = clapRecord(plugin);
    if (record == nullptr || process == nullptr)
        return CLAP_PROCESS_ERROR;
    float* output = firstChannel(process->audio_outputs, process->audio_outputs_count);
    const float* input = firstChannel(process->audio_inputs, process->audio_inputs_count);
    const uint32_t frames = process->frames_count;
    const bool sized = frames <= INT32_MAX;
    const bool playable = record->active && input != nullptr && output != nullptr && sized;
    if (!playable && output != nullptr && sized)
        std::memset(output, 0, frames * sizeof(float));
    if (!record->active)
        return CLAP_PROCESS_ERROR;
    const FloatControl savedFloatControl = enterFloatBlockMode();
    applyEdge(record, process->in_events, Edge::blockStart);
    if (playable)
        filterRun(&record->filter, input, output, static_cast<int32_t>(frames));
    applyEdge(record, process->in_events, Edge::blockEnd);
    leaveFloatBlockMode(savedFloatControl);
    return playable ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
}

// Frame positions mean nothing here: the last cutoff value wins, taken as a
// block start would take it. Nothing is sent back.
void clapFlush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t*)
{
    ClapPlugin* record = clapRecord(plugin);
    if (record == nullptr)
        return;
    const FloatControl savedFloatControl = enterFloatBlockMode();
    applyEdge(record, in, Edge::anyTime);
    leaveFloatBlockMode(savedFloatControl);
}
