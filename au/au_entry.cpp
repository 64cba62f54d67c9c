// The factory the bundle's Info.plist names, and the interface it returns:
// Open, Close and Lookup, which hands each method out with its own prototype
// cast to the table's type (the host casts it back to call it).
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "au/abi/system.h"
#include "au/au_plugin.h"
#include "shared/plugin_description.h"

namespace {

template <class Method>
AudioComponentMethod method(Method m)
{
    return reinterpret_cast<AudioComponentMethod>(m);
}

// [any]
AudioComponentMethod auLookup(int16_t selector)
{
    switch (selector) {
    case kAudioUnitInitializeSelect: return method<AudioUnitInitializeProc>(auInitialize);
    case kAudioUnitUninitializeSelect: return method<AudioUnitUninitializeProc>(auUninitialize);
    case kAudioUnitGetPropertyInfoSelect: return method<AudioUnitGetPropertyInfoProc>(auGetPropertyInfo);
    case kAudioUnitGetPropertySelect: return method<AudioUnitGetPropertyProc>(auGetProperty);
    case kAudioUnitSetPropertySelect: return method<AudioUnitSetPropertyProc>(auSetProperty);
    case kAudioUnitGetParameterSelect: return method<AudioUnitGetParameterProc>(auGetParameter);
    case kAudioUnitSetParameterSelect: return method<AudioUnitSetParameterProc>(auSetParameter);
    case kAudioUnitResetSelect: return method<AudioUnitResetProc>(auReset);
    case kAudioUnitAddPropertyListenerSelect: return method<AudioUnitAddPropertyListenerProc>(auAddPropertyListener);
    case kAudioUnitRemovePropertyListenerSelect:
        return method<AudioUnitRemovePropertyListenerProc>(auRemovePropertyListener);
    case kAudioUnitRenderSelect: return method<AudioUnitRenderProc>(auRender);
    case kAudioUnitAddRenderNotifySelect: return method<AudioUnitAddRenderNotifyProc>(auAddRenderNotify);
    case kAudioUnitRemoveRenderNotifySelect: return method<AudioUnitRemoveRenderNotifyProc>(auRemoveRenderNotify);
    case kAudioUnitScheduleParametersSelect: return method<AudioUnitScheduleParametersProc>(auScheduleParameters);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return method<AudioUnitRemovePropertyListenerWithUserDataProc>(auRemovePropertyListenerWithUserData);
    default: return nullptr;
    }
}

// [control] The texts the instance hands out are made here, before any audio.
OSStatus auOpen(void* self, AudioComponentInstance instance)
{
    AuPlugin* plugin = auRecord(self);
    plugin->instance = instance;
    plugin->parameterName = CFStringCreateWithCString(nullptr, cutoffParameter.name, kCFStringEncodingUTF8);
    plugin->presetName = CFStringCreateWithCString(nullptr, "Untitled", kCFStringEncodingUTF8);
    return plugin->parameterName != nullptr && plugin->presetName != nullptr ? noErr : kAudio_MemFullError;
}

// [control]
OSStatus auClose(void* self)
{
    AuPlugin* plugin = auRecord(self);
    auFreeBuffers(plugin);
    for (CFStringRef text : {plugin->parameterName, plugin->presetName, plugin->contextName})
        if (text != nullptr)
            CFRelease(text);
    plugin->~AuPlugin();
    std::free(plugin);
    return noErr;
}

// The stream format every bus starts with: mono Float32, non-interleaved, 44100 Hz.
constexpr AudioStreamBasicDescription defaultFormat = {44100.0, kAudioFormatLinearPCM, kAudioFormatFlagsCanonical,
                                                       4, 1, 4, 1, 32, 0};

bool isOurs(const AudioComponentDescription* d)
{
    return d->componentType == fourCharCode(auTypeCode) && d->componentSubType == fourCharCode(auSubtypeCode) &&
           d->componentManufacturer == fourCharCode(auManufacturerCode);
}

} // namespace

// [control] A new instance, or null for another component's description or
// without memory.
extern "C" __attribute__((visibility("default"))) AudioComponentPlugInInterface*
QV_AU_FACTORY_FUNCTION(const AudioComponentDescription* inDesc)
{
    if (inDesc != nullptr && !isOurs(inDesc))
        return nullptr;
    void* memory = std::malloc(sizeof(AuPlugin));
    if (memory == nullptr)
        return nullptr;
    auto* plugin = new (memory) AuPlugin{};
    plugin->interface = {auOpen, auClose, auLookup, nullptr};
    filterSetDefaults(&plugin->filter);
    plugin->formats[auInput] = defaultFormat;
    plugin->formats[auOutput] = defaultFormat;
    plugin->maxFrames = 1156; // the usual default; hosts set their own
    plugin->shouldAllocate[auInput] = plugin->shouldAllocate[auOutput] = 1;
    plugin->inPlace = 1;
    plugin->presetNumber = -1;
    plugin->parameterValue.store(static_cast<float>(parameterInData[parameterCutoff].plainDefault));
    return &plugin->interface;
}
