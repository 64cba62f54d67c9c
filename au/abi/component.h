// Audio Unit v2 declarations: the component's description, the interface
// its factory returns, and the methods a host reaches through Lookup, each
// with its exact prototype. AudioComponentMethod is declared variadic, but no
// method is one: each is defined and called with its own prototype (on Apple
// arm64 a variadic call passes its arguments on the stack, so a method
// defined or called as variadic gets garbage).
#pragma once

#include "au/abi/audio.h"

extern "C" {

#pragma pack(push, 4)
struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    uint32_t componentFlags;
    uint32_t componentFlagsMask;
};
#pragma pack(pop)
static_assert(sizeof(AudioComponentDescription) == 20 && offsetof(AudioComponentDescription, componentSubType) == 4 &&
              offsetof(AudioComponentDescription, componentManufacturer) == 8 &&
              offsetof(AudioComponentDescription, componentFlags) == 12 &&
              offsetof(AudioComponentDescription, componentFlagsMask) == 16);

using AudioComponentMethod = OSStatus (*)(void* self, ...);

struct AudioComponentPlugInInterface {
    // [control] The first call, with the host's handle of the instance.
    OSStatus (*Open)(void* self, AudioComponentInstance instance);
    // [control] The last call: the instance frees itself.
    OSStatus (*Close)(void* self);
    // [any] The method of a selector, or null where there is none.
    AudioComponentMethod (*Lookup)(int16_t selector);
    void* reserved; // null
};
static_assert(sizeof(AudioComponentPlugInInterface) == 32 && offsetof(AudioComponentPlugInInterface, Close) == 8 &&
              offsetof(AudioComponentPlugInInterface, Lookup) == 16 &&
              offsetof(AudioComponentPlugInInterface, reserved) == 24);

// The factory the bundle's Info.plist names: a new instance's interface, or
// null. [control]
using AudioComponentFactoryFunction = AudioComponentPlugInInterface* (*)(const AudioComponentDescription* inDesc);

inline constexpr int16_t kAudioUnitInitializeSelect = 1;
inline constexpr int16_t kAudioUnitUninitializeSelect = 2;
inline constexpr int16_t kAudioUnitGetPropertyInfoSelect = 3;
inline constexpr int16_t kAudioUnitGetPropertySelect = 4;
inline constexpr int16_t kAudioUnitSetPropertySelect = 5;
inline constexpr int16_t kAudioUnitGetParameterSelect = 6;
inline constexpr int16_t kAudioUnitSetParameterSelect = 7;
inline constexpr int16_t kAudioUnitResetSelect = 9;
inline constexpr int16_t kAudioUnitAddPropertyListenerSelect = 10;
inline constexpr int16_t kAudioUnitRemovePropertyListenerSelect = 11;
inline constexpr int16_t kAudioUnitRenderSelect = 14;
inline constexpr int16_t kAudioUnitAddRenderNotifySelect = 15;
inline constexpr int16_t kAudioUnitRemoveRenderNotifySelect = 16;
inline constexpr int16_t kAudioUnitScheduleParametersSelect = 17;
inline constexpr int16_t kAudioUnitRemovePropertyListenerWithUserDataSelect = 18;

struct AudioUnitParameterEvent;

// A property listener: called after the property's value changed.
using AudioUnitPropertyListenerProc = void (*)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                               AudioUnitScope inScope, AudioUnitElement inElement);

// The methods, by selector, each a function of exactly this type.
// [control]
using AudioUnitInitializeProc = OSStatus (*)(void* self);
// [control]
using AudioUnitUninitializeProc = OSStatus (*)(void* self);
// [control] Either pointer may be null.
using AudioUnitGetPropertyInfoProc = OSStatus (*)(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                                  AudioUnitElement inElement, uint32_t* outDataSize,
                                                  Boolean* outWritable);
// [control] ioDataSize: the room on entry, the size written on return.
using AudioUnitGetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                              AudioUnitElement inElement, void* outData, uint32_t* ioDataSize);
// [control] Null data clears the property, where it can be cleared.
using AudioUnitSetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                              AudioUnitElement inElement, const void* inData, uint32_t inDataSize);
// [any]
using AudioUnitGetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID inID, AudioUnitScope inScope,
                                               AudioUnitElement inElement, AudioUnitParameterValue* outValue);
// [any]
using AudioUnitSetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID inID, AudioUnitScope inScope,
                                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                               uint32_t inBufferOffsetInFrames);
// [control, not beside Render]
using AudioUnitResetProc = OSStatus (*)(void* self, AudioUnitScope inScope, AudioUnitElement inElement);
// [control]
using AudioUnitAddPropertyListenerProc = OSStatus (*)(void* self, AudioUnitPropertyID inID,
                                                      AudioUnitPropertyListenerProc inProc, void* inProcUserData);
// [control] The old form: every registration of the proc for the property.
using AudioUnitRemovePropertyListenerProc = OSStatus (*)(void* self, AudioUnitPropertyID inID,
                                                         AudioUnitPropertyListenerProc inProc);
// [control]
using AudioUnitRemovePropertyListenerWithUserDataProc = OSStatus (*)(void* self, AudioUnitPropertyID inID,
                                                                     AudioUnitPropertyListenerProc inProc,
                                                                     void* inProcUserData);
// [render] ioActionFlags may be null.
using AudioUnitRenderProc = OSStatus (*)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                         const AudioTimeStamp* inTimeStamp, uint32_t inOutputBusNumber,
                                         uint32_t inNumberFrames, AudioBufferList* ioData);
// [control]
using AudioUnitAddRenderNotifyProc = OSStatus (*)(void* self, AURenderCallback inProc, void* inProcUserData);
// [control]
using AudioUnitRemoveRenderNotifyProc = OSStatus (*)(void* self, AURenderCallback inProc, void* inProcUserData);
// [render] The events of the render call about to happen.
using AudioUnitScheduleParametersProc = OSStatus (*)(void* self, const AudioUnitParameterEvent* inParameterEvent,
                                                     uint32_t inNumParamEvents);

} // extern "C"
