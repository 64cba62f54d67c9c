// The properties a mono effect answers, each with its scopes, size and
// writability in one table; GetPropertyInfo, GetProperty and SetProperty
// check a call against it before they look at the value. What a host gets
// of a CF value it releases; what it sets it keeps (the unit retains its own
// reference). Every change a host could not see from its own call is told
// to the property's listeners. [control]
#include <cmath>
#include <cstring>
#include <iterator>

#include "au/abi/system.h"
#include "au/au_plugin.h"
#include "shared/plugin_description.h"

namespace {

// Scopes are kept as bits, one per scope number, so a row can name several: Global 0, Input 1 and
// Output 2 give 1, 2 and 4, and `buses` is 6.
constexpr uint32_t global = 1u << kAudioUnitScope_Global;
constexpr uint32_t input = 1u << kAudioUnitScope_Input;
constexpr uint32_t output = 1u << kAudioUnitScope_Output;
constexpr uint32_t buses = input | output;

enum Access : uint8_t { readOnly, writeOnly, readWrite };

// One row of the table. `size` must be that of the type getValue and setValue copy for the
// property, because the entry points check the host's buffer against the row and the copies then
// go by the type.
struct Property {
    AudioUnitPropertyID id;
    uint32_t scopes;
    uint32_t size; // of the value; 0 where it depends on the scope
    Access access;
    bool perParameter; // the element is a parameter's id, not a bus
};

// One row per id, since find stops at the first match. A new row also needs its case in getValue
// or setValue: without one a read ends in InvalidProperty, but a write is accepted and dropped.
constexpr Property properties[] = {
    {kAudioUnitProperty_ClassInfo, global, sizeof(CFPropertyListRef), readWrite, false},
    {kAudioUnitProperty_MakeConnection, input, sizeof(AudioUnitConnection), writeOnly, false},
    {kAudioUnitProperty_SampleRate, buses, sizeof(Float64), readWrite, false},
    {kAudioUnitProperty_ParameterList, global | buses, 0, readOnly, false},
    {kAudioUnitProperty_ParameterInfo, global, sizeof(AudioUnitParameterInfo), readOnly, true},
    {kAudioUnitProperty_StreamFormat, buses, sizeof(AudioStreamBasicDescription), readWrite, false},
    {kAudioUnitProperty_ElementCount, global | buses, sizeof(uint32_t), readOnly, false},
    {kAudioUnitProperty_Latency, global, sizeof(Float64), readOnly, false},
    {kAudioUnitProperty_SupportedNumChannels, global, sizeof(AUChannelInfo), readOnly, false},
    {kAudioUnitProperty_MaximumFramesPerSlice, global, sizeof(uint32_t), readWrite, false},
    {kAudioUnitProperty_TailTime, global, sizeof(Float64), readOnly, false},
    {kAudioUnitProperty_BypassEffect, global, sizeof(uint32_t), readWrite, false},
    {kAudioUnitProperty_LastRenderError, global, sizeof(OSStatus), readOnly, false},
    {kAudioUnitProperty_SetRenderCallback, input, sizeof(AURenderCallbackStruct), writeOnly, false},
    {kAudioUnitProperty_ContextName, global, sizeof(CFStringRef), readWrite, false},
    {kAudioUnitProperty_HostCallbacks, global, sizeof(HostCallbackInfo), writeOnly, false},
    {kAudioUnitProperty_InPlaceProcessing, global, sizeof(uint32_t), readWrite, false},
    {kAudioUnitProperty_ParameterStringFromValue, global, sizeof(AudioUnitParameterStringFromValue), readOnly, false},
    {kAudioUnitProperty_PresentPreset, global, sizeof(AUPreset), readWrite, false},
    {kAudioUnitProperty_OfflineRender, global, sizeof(uint32_t), readWrite, false},
    {kAudioUnitProperty_ParameterValueFromString, global, sizeof(AudioUnitParameterValueFromString), readOnly, false},
    {kAudioUnitProperty_AUHostIdentifier, global, sizeof(AUHostVersionIdentifier), writeOnly, false},
    {kAudioUnitProperty_ShouldAllocateBuffer, buses, sizeof(uint32_t), readWrite, false},
};

const Property* find(AudioUnitPropertyID id)
{
    for (const Property& p : properties)
        if (p.id == id)
            return &p;
    return nullptr;
}

// The table's answer to a call: the property, or the reason there is none
// in this scope and element.
OSStatus check(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const Property** found)
{
    const Property* p = find(id);
    if (p == nullptr)
        return kAudioUnitErr_InvalidProperty;
    // The range is tested before the shift, which is undefined for a scope number of 32 or more. A
    // sample rate asked for in Global scope fails the second test: 6 & 1 is 0.
    if (scope > kAudioUnitScope_Output || (p->scopes & (1u << scope)) == 0)
        return kAudioUnitErr_InvalidScope;
    // For a bus property only element 0 exists; for a per-parameter one the element must be the
    // cutoff's id. This is the one place the element is checked, so getValue and setValue do
    // without it.
    if (p->perParameter ? element != cutoffParameter.id : element != 0)
        return p->perParameter ? kAudioUnitErr_InvalidParameter : kAudioUnitErr_InvalidElement;
    *found = p;
    return noErr;
}

// The parameter list is the one row whose size is 0 in the table. Global scope holds one id; the
// input and output scopes have a valid but empty list, of size 0.
uint32_t sizeOf(const Property& p, AudioUnitScope scope)
{
    if (p.id == kAudioUnitProperty_ParameterList)
        return scope == kAudioUnitScope_Global ? sizeof(AudioUnitParameterID) : 0;
    return p.size;
}

// The one stream format this unit takes: mono Float32, native endian,
// non-interleaved, at any finite positive rate.
bool isMonoFloat(const AudioStreamBasicDescription& f)
{
    // Flags other than these two and big endian are not looked at, so a format that also carries
    // the packed flag is taken.
    const AudioFormatFlags required = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
    return f.mFormatID == kAudioFormatLinearPCM && (f.mFormatFlags & required) == required &&
           (f.mFormatFlags & kAudioFormatFlagIsBigEndian) == 0 && f.mChannelsPerFrame == 1 &&
           f.mBitsPerChannel == 32 && f.mBytesPerFrame == 4 && f.mBytesPerPacket == 4 && f.mFramesPerPacket == 1 &&
           std::isfinite(f.mSampleRate) && f.mSampleRate > 0.0 && f.mSampleRate <= 3.0e38;
}

// Copies the bytes out rather than casting the pointer, so the host's data needs no particular
// alignment. The caller has already made sure that there are sizeof(Value) bytes.
template <class Value>
Value valueAt(const void* data)
{
    Value value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// The counterpart of valueAt: writes sizeof(Value) bytes, so the type deduced from the argument
// must be the one the table gives the size of.
template <class Value>
void putValue(void* data, const Value& value)
{
    std::memcpy(data, &value, sizeof value);
}

// A CF string the unit keeps: the new one retained, the old one released.
void keep(CFStringRef* kept, CFStringRef given)
{
    // Retained before the old one is released: where both are the same string, releasing first
    // could free it while it is still being set.
    if (given != nullptr)
        CFRetain(given);
    if (*kept != nullptr)
        CFRelease(*kept);
    *kept = given;
}

// Both the stream format and the sample rate are set through here, so they share one order of
// checks: a format the unit cannot take, then no change, then a change that comes too late.
OSStatus setStreamFormat(AuPlugin* plugin, AudioUnitScope scope, const AudioStreamBasicDescription& format)
{
    AudioStreamBasicDescription& kept = plugin->formats[scope == kAudioUnitScope_Input ? auInput : auOutput];
    if (!isMonoFloat(format))
        return kAudioUnitErr_FormatNotSupported;
    // Setting the present format again succeeds even while initialized; only a real difference is
    // refused then. The comparison takes in the whole struct, byte for byte.
    if (std::memcmp(&kept, &format, sizeof format) == 0)
        return noErr;
    if (plugin->initialized)
        return kAudioUnitErr_Initialized;
    kept = format;
    return noErr;
}

// A larger slice takes larger buffers at once, also while initialized (auval
// changes it between renders); the old ones stay where none can be had.
OSStatus setMaximumFrames(AuPlugin* plugin, uint32_t frames)
{
    if (frames == 0)
        return kAudioUnitErr_InvalidPropertyValue;
    // The new maximum is stored first because auTakeBuffers takes its size from the record. Before
    // Initialize that is all that happens, as the buffers are taken there.
    const uint32_t before = plugin->maxFrames;
    plugin->maxFrames = frames;
    if (plugin->initialized && !auTakeBuffers(plugin)) {
        plugin->maxFrames = before;
        // The maximum is back at its old value, so this second call asks for buffers of the old
        // size. Going from 512 to 1024 without memory leaves 512 and kAudio_MemFullError; if 512
        // cannot be had again either, the answer is kAudioUnitErr_FailedInitialization.
        return auTakeBuffers(plugin) ? kAudio_MemFullError : kAudioUnitErr_FailedInitialization;
    }
    return noErr;
}

// Takes only a preset with a real string for a name. The null test must come first, as CFGetTypeID
// needs an object, and getValue retains the kept name without a null test of its own.
OSStatus setPresentPreset(AuPlugin* plugin, const AUPreset& preset)
{
    if (preset.presetName == nullptr || CFGetTypeID(preset.presetName) != CFStringGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    keep(&plugin->presetName, preset.presetName);
    plugin->presetNumber = preset.presetNumber;
    return noErr;
}

// Runs after auSetProperty has checked scope, element, access and exact size, so each case may
// copy its type out at once. Any answer but noErr keeps the listeners from being told.
OSStatus setValue(AuPlugin* plugin, AudioUnitPropertyID id, AudioUnitScope scope, const void* data)
{
    // Means something only for the properties with bus scopes; in Global scope it comes out as
    // auOutput and goes unused.
    const size_t bus = scope == kAudioUnitScope_Input ? auInput : auOutput;
    switch (id) {
    case kAudioUnitProperty_ClassInfo: return auLoadClassInfo(plugin, valueAt<CFPropertyListRef>(data));
    case kAudioUnitProperty_MakeConnection: {
        const auto connection = valueAt<AudioUnitConnection>(data);
        if (connection.destInputNumber != 0)
            return kAudioUnitErr_InvalidElement;
        plugin->connection = connection;
        // The input has one source, and the last one set wins: a real connection drops the
        // callback, as a real callback drops the connection below. One without a source unit only
        // disconnects and leaves the callback alone.
        if (connection.sourceAudioUnit != nullptr)
            plugin->renderCallback = {};
        return noErr;
    }
    // Puts the rate into a copy of the bus's format and sets that, so it meets the format's rules:
    // while initialized at 48000, setting 48000 succeeds and 44100 is refused, and a rate of 0 or
    // NaN is an unsupported format.
    case kAudioUnitProperty_SampleRate: {
        AudioStreamBasicDescription format = plugin->formats[bus];
        format.mSampleRate = valueAt<Float64>(data);
        return setStreamFormat(plugin, scope, format);
    }
    case kAudioUnitProperty_StreamFormat:
        return setStreamFormat(plugin, scope, valueAt<AudioStreamBasicDescription>(data));
    case kAudioUnitProperty_MaximumFramesPerSlice: return setMaximumFrames(plugin, valueAt<uint32_t>(data));
    // Switches are stored as 0 or 1 whatever nonzero value came in, so a host that sets 5 reads
    // back 1.
    case kAudioUnitProperty_BypassEffect: plugin->bypass.store(valueAt<uint32_t>(data) != 0 ? 1 : 0); return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        plugin->renderCallback = valueAt<AURenderCallbackStruct>(data);
        if (plugin->renderCallback.inputProc != nullptr)
            plugin->connection = {};
        return noErr;
    // A null string is a valid value here and clears the name; null data in place of the value is
    // refused by clearValue.
    case kAudioUnitProperty_ContextName: keep(&plugin->contextName, valueAt<CFStringRef>(data)); return noErr;
    case kAudioUnitProperty_InPlaceProcessing: plugin->inPlace = valueAt<uint32_t>(data) != 0; return noErr;
    case kAudioUnitProperty_PresentPreset: return setPresentPreset(plugin, valueAt<AUPreset>(data));
    case kAudioUnitProperty_OfflineRender: plugin->offlineRender = valueAt<uint32_t>(data) != 0; return noErr;
    // Unlike the switches above, this one is fixed while initialized, and even setting the same
    // value again is refused then.
    case kAudioUnitProperty_ShouldAllocateBuffer:
        if (plugin->initialized)
            return kAudioUnitErr_Initialized;
        plugin->shouldAllocate[bus] = valueAt<uint32_t>(data) != 0;
        return noErr;
    default: return noErr; // host callbacks and identity: taken note of, not needed
    }
}

// A property a call clears with null data: the unit's input.
OSStatus clearValue(AuPlugin* plugin, AudioUnitPropertyID id)
{
    // Only the two sources of input can be cleared this way, each without touching the other; any
    // other writable property needs a value.
    if (id == kAudioUnitProperty_SetRenderCallback)
        plugin->renderCallback = {};
    else if (id == kAudioUnitProperty_MakeConnection)
        plugin->connection = {};
    else
        return kAudioUnitErr_InvalidPropertyValue;
    return noErr;
}

// Writes one value of the size auGetProperty has checked. CF objects go out with a reference the
// host owns, so one the unit keeps is retained first.
OSStatus getValue(AuPlugin* plugin, AudioUnitPropertyID id, AudioUnitScope scope, void* data)
{
    const size_t bus = scope == kAudioUnitScope_Input ? auInput : auOutput;
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        CFPropertyListRef state = nullptr;
        const OSStatus saved = auSaveClassInfo(plugin, &state);
        // The dictionary is new and its reference passes to the host, so there is no retain here.
        // When saving fails the host's buffer is left as it was.
        if (saved == noErr)
            putValue(data, state);
        return saved;
    }
    case kAudioUnitProperty_SampleRate: putValue(data, plugin->formats[bus].mSampleRate); return noErr;
    case kAudioUnitProperty_ParameterList:
        if (scope == kAudioUnitScope_Global)
            putValue(data, cutoffParameter.id);
        return noErr;
    // The element need not be looked at: check has already matched it to the cutoff, the one
    // parameter there is.
    case kAudioUnitProperty_ParameterInfo: {
        AudioUnitParameterInfo info;
        auDescribeParameter(plugin, &info);
        putValue(data, info);
        return noErr;
    }
    case kAudioUnitProperty_StreamFormat: putValue(data, plugin->formats[bus]); return noErr;
    case kAudioUnitProperty_ElementCount: putValue(data, uint32_t{1}); return noErr;
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime: putValue(data, Float64{0.0}); return noErr;
    case kAudioUnitProperty_SupportedNumChannels: putValue(data, AUChannelInfo{1, 1}); return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice: putValue(data, plugin->maxFrames); return noErr;
    case kAudioUnitProperty_BypassEffect: putValue(data, plugin->bypass.load()); return noErr;
    case kAudioUnitProperty_LastRenderError: putValue(data, plugin->lastRenderError.load()); return noErr;
    case kAudioUnitProperty_ContextName:
        // The extra reference is the one the host releases; the unit keeps its own. CFRetain must
        // not be given null, and a missing name is answered as a null string.
        if (plugin->contextName != nullptr)
            CFRetain(plugin->contextName);
        putValue(data, plugin->contextName);
        return noErr;
    case kAudioUnitProperty_InPlaceProcessing: putValue(data, plugin->inPlace); return noErr;
    // The host's buffer is both question and answer: the id and value are read from it, and the
    // struct goes back with the text filled in. It is written back on failure too, with the error
    // as the result.
    case kAudioUnitProperty_ParameterStringFromValue: {
        auto text = valueAt<AudioUnitParameterStringFromValue>(data);
        const OSStatus made = auParameterText(plugin, &text);
        putValue(data, text);
        return made;
    }
    case kAudioUnitProperty_PresentPreset:
        CFRetain(plugin->presetName);
        putValue(data, AUPreset{plugin->presetNumber, plugin->presetName});
        return noErr;
    case kAudioUnitProperty_OfflineRender: putValue(data, plugin->offlineRender); return noErr;
    // Works in place like its counterpart above: the typed string is read from the host's buffer
    // and the value in Hz goes back in the same struct.
    case kAudioUnitProperty_ParameterValueFromString: {
        auto text = valueAt<AudioUnitParameterValueFromString>(data);
        const OSStatus read = auParameterValue(&text);
        putValue(data, text);
        return read;
    }
    case kAudioUnitProperty_ShouldAllocateBuffer: putValue(data, plugin->shouldAllocate[bus]); return noErr;
    default: return kAudioUnitErr_InvalidProperty;
    }
}

// What a change of one property changes besides, for its listeners.
void tellListeners(AuPlugin* plugin, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element)
{
    // The sample rate is part of the stream format, so a change of either is told as both, for the
    // same scope and element. Loaded state is also told as a change of preset, always in Global
    // scope, element 0.
    auNotifyListeners(plugin, id, scope, element);
    if (id == kAudioUnitProperty_SampleRate)
        auNotifyListeners(plugin, kAudioUnitProperty_StreamFormat, scope, element);
    else if (id == kAudioUnitProperty_StreamFormat)
        auNotifyListeners(plugin, kAudioUnitProperty_SampleRate, scope, element);
    else if (id == kAudioUnitProperty_ClassInfo)
        auNotifyListeners(plugin, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
}

} // namespace

// Answers from the table alone, without the instance, so size and writability do not change with
// its state. Either result pointer may be null.
OSStatus auGetPropertyInfo(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           uint32_t* outDataSize, Boolean* outWritable)
{
    (void)self;
    const Property* p = nullptr;
    if (const OSStatus refused = check(id, scope, element, &p); refused != noErr)
        return refused;
    if (outDataSize != nullptr)
        *outDataSize = sizeOf(*p, scope);
    // Write-only properties count as writable as well, so only `readOnly` answers 0.
    if (outWritable != nullptr)
        *outWritable = p->access != readOnly ? 1 : 0;
    return noErr;
}

OSStatus auGetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       void* outData, uint32_t* ioDataSize)
{
    const Property* p = nullptr;
    if (const OSStatus refused = check(id, scope, element, &p); refused != noErr)
        return refused;
    // A write-only property is answered like an unknown one here, although auGetPropertyInfo does
    // report it.
    if (p->access == writeOnly)
        return kAudioUnitErr_InvalidProperty;
    const uint32_t size = sizeOf(*p, scope);
    // A larger buffer is fine, and the size is then cut to what is written: 16 bytes offered for a
    // sample rate come back as 8. Null data is allowed only where there is nothing to write.
    if (ioDataSize == nullptr || (outData == nullptr && size > 0) || *ioDataSize < size)
        return kAudio_ParamError;
    *ioDataSize = size;
    // An empty parameter list ends here, so getValue is not reached with null data.
    return size > 0 ? getValue(auRecord(self), id, scope, outData) : noErr;
}

OSStatus auSetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       const void* inData, uint32_t inDataSize)
{
    AuPlugin* plugin = auRecord(self);
    const Property* p = nullptr;
    if (const OSStatus refused = check(id, scope, element, &p); refused != noErr)
        return refused;
    if (p->access == readOnly)
        return kAudioUnitErr_PropertyNotWritable;
    // Must come before the size check and setValue, which would read through the null pointer. The
    // size given is not looked at in this case.
    if (inData == nullptr)
        return clearValue(plugin, id);
    // Stricter than reading: the size must match exactly, neither shorter nor longer, so that
    // valueAt copies just what the host passed.
    if (inDataSize != sizeOf(*p, scope))
        return kAudioUnitErr_InvalidPropertyValue;
    const OSStatus set = setValue(plugin, id, scope, inData);
    // Told only once the new value is in place, so a listener that reads the property back gets
    // it. Setting a value equal to the present one is told too.
    if (set == noErr)
        tellListeners(plugin, id, scope, element);
    return set;
}
