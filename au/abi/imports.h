// Every name the unit takes from macOS beside libSystem, reviewed once:
// each a CoreFoundation or AudioToolbox function (or constant) with its exact
// declaration. This list makes the unit's declarations (au/abi/system.h) and,
// for the macOS link, the two frameworks' .tbd stubs (au/CMakeLists.txt reads
// the framework and the name of each line), so that a name the unit uses but
// the list lacks fails to compile, and the Mac module binds each name, two
// level, to its framework.
//
//   QV_AU_FUNCTION(framework, result, name, (parameters))
//   QV_AU_CONSTANT(framework, type, name)
#pragma once

#define QV_AU_IMPORTS                                                                                              \
    QV_AU_FUNCTION(CoreFoundation, CFTypeRef, CFRetain, (CFTypeRef cf))                                             \
    QV_AU_FUNCTION(CoreFoundation, void, CFRelease, (CFTypeRef cf))                                                 \
    QV_AU_FUNCTION(CoreFoundation, CFTypeID, CFGetTypeID, (CFTypeRef cf))                                           \
    QV_AU_FUNCTION(CoreFoundation, CFMutableDictionaryRef, CFDictionaryCreateMutable,                               \
                   (CFAllocatorRef allocator, CFIndex capacity, const CFDictionaryKeyCallBacks* keyCallBacks,       \
                    const CFDictionaryValueCallBacks* valueCallBacks))                                              \
    QV_AU_FUNCTION(CoreFoundation, void, CFDictionarySetValue,                                                      \
                   (CFMutableDictionaryRef dictionary, const void* key, const void* value))                         \
    QV_AU_FUNCTION(CoreFoundation, const void*, CFDictionaryGetValue, (CFDictionaryRef dictionary, const void* key)) \
    QV_AU_FUNCTION(CoreFoundation, CFTypeID, CFDictionaryGetTypeID, (void))                                         \
    QV_AU_FUNCTION(CoreFoundation, CFNumberRef, CFNumberCreate,                                                     \
                   (CFAllocatorRef allocator, CFNumberType type, const void* valuePtr))                             \
    QV_AU_FUNCTION(CoreFoundation, Boolean, CFNumberGetValue, (CFNumberRef number, CFNumberType type, void* valuePtr)) \
    QV_AU_FUNCTION(CoreFoundation, CFTypeID, CFNumberGetTypeID, (void))                                             \
    QV_AU_FUNCTION(CoreFoundation, CFDataRef, CFDataCreate, (CFAllocatorRef allocator, const uint8_t* bytes, CFIndex length)) \
    QV_AU_FUNCTION(CoreFoundation, CFIndex, CFDataGetLength, (CFDataRef data))                                      \
    QV_AU_FUNCTION(CoreFoundation, const uint8_t*, CFDataGetBytePtr, (CFDataRef data))                              \
    QV_AU_FUNCTION(CoreFoundation, CFTypeID, CFDataGetTypeID, (void))                                               \
    QV_AU_FUNCTION(CoreFoundation, CFStringRef, CFStringCreateWithCString,                                          \
                   (CFAllocatorRef allocator, const char* cStr, CFStringEncoding encoding))                         \
    QV_AU_FUNCTION(CoreFoundation, Boolean, CFStringGetCString,                                                     \
                   (CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding))               \
    QV_AU_FUNCTION(CoreFoundation, CFTypeID, CFStringGetTypeID, (void))                                             \
    QV_AU_CONSTANT(CoreFoundation, CFDictionaryKeyCallBacks, kCFTypeDictionaryKeyCallBacks)                         \
    QV_AU_CONSTANT(CoreFoundation, CFDictionaryValueCallBacks, kCFTypeDictionaryValueCallBacks)                     \
    QV_AU_FUNCTION(AudioToolbox, OSStatus, AudioUnitRender,                                                         \
                   (AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp, \
                    uint32_t inOutputBusNumber, uint32_t inNumberFrames, AudioBufferList* ioData))
