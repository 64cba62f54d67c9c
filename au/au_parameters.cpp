// The cutoff as Audio Unit hosts see it: a Global parameter in Hz, 20 to
// 20000 on a logarithmic display. GetParameter answers the value last set or
// loaded (not the glided one). Changes take the block-edge rule of every
// format: one that arrives for offset 0 (SetParameter, from any thread, for
// the next render; an immediate event of ScheduleParameters at offset 0)
// acts before the render's frames, a later one after them, so that from the
// next render on the cutoff glides there.
#include <bit>
#include <cmath>

#include "au/abi/system.h"
#include "au/au_plugin.h"
#include "shared/param_text.h"
#include "shared/plugin_description.h"

namespace {

const ParamDescriptor& cutoffEntry = parameterInData[parameterCutoff];

bool isCutoff(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element)
{
    return id == cutoffParameter.id && scope == kAudioUnitScope_Global && element == 0;
}

// The refusal of a parameter call: an unknown parameter, or a scope or element without one.
OSStatus refusal(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element)
{
    if (scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidScope;
    if (element != 0)
        return kAudioUnitErr_InvalidElement;
    return id == cutoffParameter.id ? noErr : kAudioUnitErr_InvalidParameter;
}

float constrained(double hz) { return static_cast<float>(paramConstrainPlain(cutoffEntry, hz)); }

uint64_t pending(float hz) { return auPendingMark | std::bit_cast<uint32_t>(hz); }

// A change at a block edge, where one was pending. [render] Most renders
// find none: a plain load sees that without a read-modify-write.
void applyPending(AuPlugin* plugin, std::atomic<uint64_t>& slot, bool locked)
{
    if ((slot.load(std::memory_order_relaxed) & auPendingMark) == 0)
        return;
    const uint64_t word = slot.exchange(0);
    if ((word & auPendingMark) != 0)
        filterEdgeChangePlain(&plugin->filter, parameterCutoff, std::bit_cast<float>(static_cast<uint32_t>(word)),
                              locked);
}

// A ramp's value at a frame of this slice: its start value before it, its
// end value after it, and on a straight line between.
float rampValue(const AuScheduled& s, uint32_t frame)
{
    const double along = s.rampFrames == 0 ? 1.0 : (static_cast<double>(frame) - s.rampStart) / s.rampFrames;
    const double t = along < 0.0 ? 0.0 : along > 1.0 ? 1.0 : along;
    return static_cast<float>(s.rampFrom + (static_cast<double>(s.rampTo) - s.rampFrom) * t);
}

} // namespace

OSStatus auGetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                        AudioUnitParameterValue* outValue)
{
    if (const OSStatus refused = refusal(id, scope, element); refused != noErr)
        return refused;
    if (outValue == nullptr)
        return kAudio_ParamError;
    *outValue = auRecord(self)->parameterValue.load();
    return noErr;
}

// A value outside the range is its end; one that is not finite is refused.
OSStatus auSetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                        AudioUnitParameterValue value, uint32_t bufferOffset)
{
    if (const OSStatus refused = refusal(id, scope, element); refused != noErr)
        return refused;
    if (!std::isfinite(value))
        return kAudioUnitErr_InvalidParameterValue;
    AuPlugin* plugin = auRecord(self);
    const float hz = constrained(value);
    plugin->parameterValue.store(hz);
    (bufferOffset == 0 ? plugin->pendingAtStart : plugin->pendingLater).store(pending(hz));
    return noErr;
}

// [render] Events of other parameters or scopes, or of no known type, or
// without a finite value, are passed over; of the rest, the last at offset 0
// acts at the start, and the last later one (by offset; a ramp counts as the
// slice's end, where its value is taken) after the frames. A ramp that began
// before the slice also gives the start its value there.
OSStatus auScheduleParameters(void* self, const AudioUnitParameterEvent* events, uint32_t count)
{
    AuPlugin* plugin = auRecord(self);
    if (events == nullptr && count > 0)
        return kAudio_ParamError;
    AuScheduled& s = plugin->scheduled;
    for (uint32_t i = 0; i < count; ++i) {
        const AudioUnitParameterEvent& e = events[i];
        if (!isCutoff(e.parameter, e.scope, e.element))
            continue;
        if (e.eventType == kParameterEvent_Immediate && std::isfinite(e.eventValues.immediate.value)) {
            const uint32_t offset = e.eventValues.immediate.bufferOffset;
            const float hz = constrained(e.eventValues.immediate.value);
            if (offset == 0) {
                s.atStart = true;
                s.startValue = hz;
            } else if (!s.later || offset >= s.laterOffset) {
                s.later = true;
                s.ramp = false;
                s.laterOffset = offset;
                s.laterValue = hz;
            }
        } else if (e.eventType == kParameterEvent_Ramped && std::isfinite(e.eventValues.ramp.startValue) &&
                   std::isfinite(e.eventValues.ramp.endValue)) {
            s.later = true;
            s.ramp = true;
            s.rampStart = e.eventValues.ramp.startBufferOffset;
            s.rampFrames = e.eventValues.ramp.durationInFrames;
            s.rampFrom = constrained(e.eventValues.ramp.startValue);
            s.rampTo = constrained(e.eventValues.ramp.endValue);
            s.laterOffset = UINT32_MAX;
            if (s.rampStart <= 0) {
                s.atStart = true;
                s.startValue = rampValue(s, 0);
            }
        }
    }
    return noErr;
}

void auApplyChangesAtStart(AuPlugin* plugin)
{
    const bool locked = filterEdgeBegin(&plugin->filter);
    applyPending(plugin, plugin->pendingAtStart, locked);
    if (plugin->scheduled.atStart)
        filterEdgeChangePlain(&plugin->filter, parameterCutoff, plugin->scheduled.startValue, locked);
    filterEdgeEnd(&plugin->filter, locked);
}

void auApplyChangesAfter(AuPlugin* plugin, uint32_t frames)
{
    const bool locked = filterEdgeBegin(&plugin->filter);
    applyPending(plugin, plugin->pendingLater, locked);
    const AuScheduled& s = plugin->scheduled;
    if (s.later)
        filterEdgeChangePlain(&plugin->filter, parameterCutoff, s.ramp ? rampValue(s, frames) : s.laterValue, locked);
    filterEdgeEnd(&plugin->filter, locked);
    if (s.atStart || s.later)
        plugin->scheduled = AuScheduled{};
}

void auDescribeParameter(const AuPlugin* plugin, AudioUnitParameterInfo* info)
{
    *info = AudioUnitParameterInfo{};
    info->cfNameString = plugin->parameterName;
    info->unit = kAudioUnitParameterUnit_Hertz;
    info->minValue = static_cast<float>(cutoffEntry.plainMin);
    info->maxValue = static_cast<float>(cutoffEntry.plainMax);
    info->defaultValue = static_cast<float>(cutoffEntry.plainDefault);
    info->flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                  kAudioUnitParameterFlag_HasCFNameString |
                  ((cutoffEntry.flags & paramFlagLogarithmic) != 0 ? kAudioUnitParameterFlag_DisplayLogarithmic : 0);
}

// The two-decimal text of every format, of the given value or the present one.
OSStatus auParameterText(AuPlugin* plugin, AudioUnitParameterStringFromValue* text)
{
    if (text->inParamID != cutoffParameter.id)
        return kAudioUnitErr_InvalidParameter;
    const float hz = text->inValue != nullptr ? *text->inValue : plugin->parameterValue.load();
    char digits[paramTextCapacity];
    paramPlainToText(hz, digits);
    text->outString = CFStringCreateWithCString(nullptr, digits, kCFStringEncodingUTF8);
    return text->outString != nullptr ? noErr : kAudio_MemFullError;
}

// Read as every format reads typed text ("2k" is 2000 Hz); a cutoff outside
// the range is its end, one of 0 Hz or below, or no number, is refused.
OSStatus auParameterValue(AudioUnitParameterValueFromString* text)
{
    if (text->inParamID != cutoffParameter.id)
        return kAudioUnitErr_InvalidParameter;
    char typed[paramTextCapacity];
    double hz = 0.0;
    if (text->inString == nullptr || !CFStringGetCString(text->inString, typed, sizeof typed, kCFStringEncodingUTF8) ||
        !paramTextToPlain(typed, &hz) || !(hz > 0.0))
        return kAudioUnitErr_InvalidPropertyValue;
    text->outValue = constrained(hz);
    return noErr;
}
