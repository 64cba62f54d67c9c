// Audio Unit v2 declarations, written from the format's published binary
// facts: the scalar types, scopes, result codes and the CoreFoundation types
// the unit handles. Every layout is the same on macOS x86_64 and arm64 (and on
// Linux x86-64 and aarch64, where the tests build the unit); the
// static_asserts hold them to the measured sizes and offsets.
//
// Thread tags on every method, as the format's hosts call them:
//   [control]   a host's non-real-time threads: configuration, state, setup
//   [render]    the render thread (real-time, or offline while bouncing):
//               no allocation, no waiting lock, no CF object made
//   [any]       any thread, also beside Render
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using OSStatus = int32_t;
using Boolean = unsigned char;
using OSType = uint32_t;
using Float32 = float;
using Float64 = double;
using AudioUnitPropertyID = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;
using AudioUnitParameterID = uint32_t;
using AudioUnitParameterValue = Float32;
using AudioUnitRenderActionFlags = uint32_t;
using AudioFormatID = uint32_t;
using AudioFormatFlags = uint32_t;

// The host's handle of one instance; opaque.
struct ComponentInstanceRecord;
using AudioComponentInstance = ComponentInstanceRecord*;
using AudioUnit = AudioComponentInstance;

static_assert(sizeof(OSStatus) == 4 && sizeof(Boolean) == 1 && sizeof(OSType) == 4 && sizeof(Float32) == 4 &&
              sizeof(AudioUnitParameterValue) == 4 && sizeof(AudioUnit) == 8);

inline constexpr AudioUnitScope kAudioUnitScope_Global = 0;
inline constexpr AudioUnitScope kAudioUnitScope_Input = 1;
inline constexpr AudioUnitScope kAudioUnitScope_Output = 2;

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
inline constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
inline constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
inline constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
inline constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
inline constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
inline constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
inline constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
inline constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
inline constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
inline constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
inline constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
inline constexpr OSStatus kAudioUnitErr_Initialized = -10849;
inline constexpr OSStatus kAudioUnitErr_InvalidParameterValue = -66743;
inline constexpr OSStatus kAudio_UnimplementedError = -4;
inline constexpr OSStatus kAudio_ParamError = -50;
inline constexpr OSStatus kAudio_MemFullError = -108;

// CoreFoundation's types, as far as the unit handles them: opaque objects
// behind pointers.
struct __CFString;
struct __CFDictionary;
struct __CFNumber;
struct __CFData;
struct __CFAllocator;
using CFTypeRef = const void*;
using CFStringRef = const __CFString*;
using CFDictionaryRef = const __CFDictionary*;
using CFMutableDictionaryRef = __CFDictionary*;
using CFNumberRef = const __CFNumber*;
using CFDataRef = const __CFData*;
using CFAllocatorRef = const __CFAllocator*;
using CFPropertyListRef = CFTypeRef;
using CFIndex = long;
using CFTypeID = unsigned long;
using CFNumberType = CFIndex;
using CFStringEncoding = uint32_t;
// Passed by address, never read.
struct CFDictionaryKeyCallBacks;
struct CFDictionaryValueCallBacks;

static_assert(sizeof(CFIndex) == 8 && sizeof(CFTypeID) == 8 && sizeof(CFNumberType) == 8 &&
              sizeof(CFStringEncoding) == 4 && sizeof(CFTypeRef) == 8);

inline constexpr CFNumberType kCFNumberSInt32Type = 3;
inline constexpr CFNumberType kCFNumberSInt64Type = 4;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

} // extern "C"
