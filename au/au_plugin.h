// The Audio Unit instance's heap record and the operations its files share.
// The host holds the record's address as the instance's interface, which is
// the record's first member.
#pragma once

#include <atomic>
#include <cstdint>

#include "au/abi/properties.h"
#include "shared/filter_state.h"

// A registration, added and removed on a control thread and read on the
// render thread; a removed one has no proc.
struct AuListener {
    std::atomic<AudioUnitPropertyListenerProc> proc;
    std::atomic<void*> refCon;
    std::atomic<AudioUnitPropertyID> id;
};
struct AuRenderNotify {
    std::atomic<AURenderCallback> proc;
    std::atomic<void*> refCon;
};
inline constexpr int auListenerCapacity = 32;
inline constexpr int auRenderNotifyCapacity = 8;

// A parameter change for the next render, from SetParameter on any thread:
// the value's bits and a mark that one is there, in one word.
inline constexpr uint64_t auPendingMark = uint64_t{1} << 32;

// What ScheduleParameters gave the render about to happen, reduced to the
// two changes the block edges take. The render thread's alone.
struct AuScheduled {
    bool atStart;
    float startValue;
    bool later; // an immediate value after offset 0, or a ramp
    uint32_t laterOffset;
    float laterValue;
    bool ramp; // the later change is the ramp below, taken where the slice ends
    int32_t rampStart;
    uint32_t rampFrames;
    float rampFrom, rampTo;
};

enum AuBus { auInput = 0, auOutput = 1 };

struct AuPlugin {
    AudioComponentPlugInInterface interface;
    AudioComponentInstance instance; // the host's handle, passed to listeners
    FilterFields filter;

    // [control] Configuration; changed only while no Render runs.
    AudioStreamBasicDescription formats[2]; // input, output
    uint32_t maxFrames;
    uint8_t initialized;
    float* inputBuffer;  // maxFrames samples from Initialize, for the pulled input
    float* outputBuffer; // for a host that gives no buffer to render into
    AURenderCallbackStruct renderCallback;
    AudioUnitConnection connection;
    uint32_t shouldAllocate[2];
    uint32_t inPlace;
    uint32_t offlineRender;
    CFStringRef presetName; // retained
    int32_t presetNumber;
    CFStringRef contextName;   // retained, or null
    CFStringRef parameterName; // made at Open, handed out without a release

    // [any]
    std::atomic<float> parameterValue; // what GetParameter answers: the last one set or loaded
    std::atomic<uint64_t> pendingAtStart;
    std::atomic<uint64_t> pendingLater;
    std::atomic<uint32_t> bypass;
    std::atomic<OSStatus> lastRenderError;

    // [render]
    AuScheduled scheduled;

    AuListener listeners[auListenerCapacity];
    std::atomic<int32_t> listenerCount;
    AuRenderNotify renderNotifies[auRenderNotifyCapacity];
    std::atomic<int32_t> renderNotifyCount;
};

inline AuPlugin* auRecord(void* self) { return static_cast<AuPlugin*>(self); }

// The methods, each with its selector's exact prototype (au/abi/component.h).
OSStatus auInitialize(void* self);
OSStatus auUninitialize(void* self);
OSStatus auGetPropertyInfo(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           uint32_t* outDataSize, Boolean* outWritable);
OSStatus auGetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       void* outData, uint32_t* ioDataSize);
OSStatus auSetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       const void* inData, uint32_t inDataSize);
OSStatus auGetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                        AudioUnitParameterValue* outValue);
OSStatus auSetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                        AudioUnitParameterValue value, uint32_t bufferOffset);
OSStatus auScheduleParameters(void* self, const AudioUnitParameterEvent* events, uint32_t count);
OSStatus auReset(void* self, AudioUnitScope scope, AudioUnitElement element);
OSStatus auRender(void* self, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                  uint32_t outputBus, uint32_t frames, AudioBufferList* ioData);
OSStatus auAddPropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                               void* refCon);
OSStatus auRemovePropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc);
OSStatus auRemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID id,
                                              AudioUnitPropertyListenerProc proc, void* refCon);
OSStatus auAddRenderNotify(void* self, AURenderCallback proc, void* refCon);
OSStatus auRemoveRenderNotify(void* self, AURenderCallback proc, void* refCon);

// Every listener of the property, told that it changed. [any]
void auNotifyListeners(AuPlugin* plugin, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
// Every render notification, with the flags given. [render] Most hosts
// register none: the render sees that here, without a call.
void auNotifyRenderEach(AuPlugin* plugin, AudioUnitRenderActionFlags flags, const AudioTimeStamp* timeStamp,
                        uint32_t bus, uint32_t frames, AudioBufferList* ioData);
inline void auNotifyRender(AuPlugin* plugin, AudioUnitRenderActionFlags flags, const AudioTimeStamp* timeStamp,
                           uint32_t bus, uint32_t frames, AudioBufferList* ioData)
{
    if (plugin->renderNotifyCount.load(std::memory_order_relaxed) != 0)
        auNotifyRenderEach(plugin, flags, timeStamp, bus, frames, ioData);
}

// The parameter's own calls (au_parameters.cpp): its record, its text both
// ways, and the block edges of a render. [control] unless marked.
void auDescribeParameter(const AuPlugin* plugin, AudioUnitParameterInfo* info);
OSStatus auParameterText(AuPlugin* plugin, AudioUnitParameterStringFromValue* text);
OSStatus auParameterValue(AudioUnitParameterValueFromString* text);
// [render] The changes SetParameter and ScheduleParameters gave this render,
// at its start and after its frames.
void auApplyChangesAtStart(AuPlugin* plugin);
void auApplyChangesAfter(AuPlugin* plugin, uint32_t frames);

// The state (au_state.cpp): ClassInfo saved as a new dictionary the host
// releases, and loaded from one the host keeps. [control]
OSStatus auSaveClassInfo(AuPlugin* plugin, CFPropertyListRef* out);
OSStatus auLoadClassInfo(AuPlugin* plugin, CFPropertyListRef in);

// Buffers for the configured maximum, taken when initialized. [control]
bool auTakeBuffers(AuPlugin* plugin);
void auFreeBuffers(AuPlugin* plugin);
