// The state as Audio Unit hosts keep it: the ClassInfo dictionary, with the
// component's codes, the present preset's name and, as its data, the 4-byte
// blob every format saves. A dictionary of another component, or whose data
// is not a blob the processor loads, is refused and changes nothing.
// [control], also beside Render: the value passes through the state lock.
#include <cstdint>
#include <iterator>

#include "au/abi/system.h"
#include "au/au_plugin.h"
#include "shared/plugin_description.h"
#include "shared/state_blob.h"

namespace {

// A key, made and released around each use (a dictionary keeps its own).
struct Key {
    explicit Key(const char* text) : ref(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8)) {}
    ~Key()
    {
        if (ref != nullptr)
            CFRelease(ref);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    CFStringRef ref;
};

constexpr const char* codeKeys[] = {"type", "subtype", "manufacturer"};
const uint32_t codes[] = {fourCharCode(auTypeCode), fourCharCode(auSubtypeCode), fourCharCode(auManufacturerCode)};

// Sets key to value and releases value; false where either could not be made.
bool put(CFMutableDictionaryRef dictionary, const char* key, CFTypeRef value)
{
    const Key name(key);
    if (name.ref == nullptr || value == nullptr) {
        if (value != nullptr)
            CFRelease(value);
        return false;
    }
    CFDictionarySetValue(dictionary, name.ref, value);
    CFRelease(value);
    return true;
}

CFTypeRef number(int64_t value) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value); }

// The value of a key, where it is an object of that type.
CFTypeRef valueOf(CFDictionaryRef dictionary, const char* key, CFTypeID type)
{
    const Key name(key);
    const CFTypeRef value = name.ref != nullptr ? CFDictionaryGetValue(dictionary, name.ref) : nullptr;
    return value != nullptr && CFGetTypeID(value) == type ? value : nullptr;
}

} // namespace

OSStatus auSaveClassInfo(AuPlugin* plugin, CFPropertyListRef* out)
{
    uint8_t blob[stateBlobSize];
    stateBlobEncode(filterSavedValue(&plugin->filter, parameterCutoff), blob);
    CFMutableDictionaryRef dictionary =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (dictionary == nullptr)
        return kAudio_MemFullError;
    bool made = put(dictionary, "version", number(0));
    for (size_t i = 0; i < std::size(codeKeys); ++i)
        made = put(dictionary, codeKeys[i], number(codes[i])) && made;
    made = put(dictionary, "name", CFRetain(plugin->presetName)) && made;
    made = put(dictionary, "data", CFDataCreate(nullptr, blob, stateBlobSize)) && made;
    if (!made) {
        CFRelease(dictionary);
        return kAudio_MemFullError;
    }
    *out = dictionary;
    return noErr;
}

OSStatus auLoadClassInfo(AuPlugin* plugin, CFPropertyListRef in)
{
    if (in == nullptr || CFGetTypeID(in) != CFDictionaryGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    const auto dictionary = static_cast<CFDictionaryRef>(in);
    for (size_t i = 0; i < std::size(codeKeys); ++i) {
        const auto code = static_cast<CFNumberRef>(valueOf(dictionary, codeKeys[i], CFNumberGetTypeID()));
        int64_t value = -1;
        if (code == nullptr || !CFNumberGetValue(code, kCFNumberSInt64Type, &value) || value != codes[i])
            return kAudioUnitErr_InvalidPropertyValue;
    }
    const auto data = static_cast<CFDataRef>(valueOf(dictionary, "data", CFDataGetTypeID()));
    float hz = 0.0f;
    if (data == nullptr || !stateBlobLoads(CFDataGetBytePtr(data), CFDataGetLength(data), &hz))
        return kAudioUnitErr_InvalidPropertyValue;
    // The load replaces what was set before it, too.
    plugin->pendingAtStart.store(0);
    plugin->pendingLater.store(0);
    filterLoad(&plugin->filter, parameterCutoff, hz);
    plugin->parameterValue.store(static_cast<float>(paramConstrainPlain(parameterInData[parameterCutoff], hz)));
    if (const auto name = static_cast<CFStringRef>(valueOf(dictionary, "name", CFStringGetTypeID()))) {
        CFRetain(name);
        CFRelease(plugin->presetName);
        plugin->presetName = name;
    }
    return noErr;
}
