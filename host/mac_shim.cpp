/*
 * Implements the few CoreFoundation calls used here, and AudioUnitRender, over one
 * reference-counted Object type. The opaque CF pointers are Object pointers underneath; the create
 * functions hand them out with a count of 1, and the CFRelease that drops the last reference
 * deletes them. Dictionaries may hold references of their own to keys and values, so releasing one
 * can release a whole tree. Two global counters follow the objects alive and the objects ever
 * made.
 */
#include "host/mac_shim.h"

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "au/abi/system.h"

// The callbacks' tables: only their addresses matter, as on macOS.
struct CFDictionaryKeyCallBacks {
    int unused;
};
struct CFDictionaryValueCallBacks {
    int unused;
};

namespace {

std::atomic<int64_t> live{0};
std::atomic<int64_t> made{0};

// The enumerators double as the CFTypeID values, so CFGetTypeID and the per-type ID functions
// agree by a plain cast.
enum class Kind : CFTypeID { string = 7, number, data, dictionary };

// One record for the four kinds; only the fields marked for its kind are used. The count starts at
// 1, the reference the creator owns and has to release.
struct Object {
    Kind kind;
    std::atomic<long> retains{1};
    std::string text;          // string
    int64_t integer = 0;       // number
    std::vector<uint8_t> bytes; // data
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries; // dictionary
    bool retainsEntries = false;

    explicit Object(Kind k) : kind(k)
    {
        ++live;
        ++made;
    }
    ~Object() { --live; }
};

Object* object(CFTypeRef ref) { return static_cast<Object*>(const_cast<void*>(ref)); }

// Strings and numbers compare by value, as CFEqual does; others by identity.
bool same(CFTypeRef a, CFTypeRef b)
{
    // Identity comes first, so data and dictionaries match only themselves, while two separately
    // created strings with equal text act as the same key.
    if (a == b)
        return true;
    const Object* x = object(a);
    const Object* y = object(b);
    if (x->kind != y->kind)
        return false;
    if (x->kind == Kind::string)
        return x->text == y->text;
    if (x->kind == Kind::number)
        return x->integer == y->integer;
    return false;
}

} // namespace

int64_t macShimLiveObjects() { return live.load(); }
int64_t macShimObjectsMade() { return made.load(); }
long macShimRetainCount(CFTypeRef ref) { return object(ref)->retains.load(); }

extern "C" {

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0};

CFTypeRef CFRetain(CFTypeRef cf)
{
    ++object(cf)->retains;
    return cf;
}

void CFRelease(CFTypeRef cf)
{
    Object* o = object(cf);
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference, and of several threads only one gets to delete.
    if (o->retains.fetch_sub(1) != 1)
        return;
    if (o->retainsEntries)
        for (const auto& [key, value] : o->entries) {
            CFRelease(key);
            CFRelease(value);
        }
    delete o;
}

CFTypeID CFGetTypeID(CFTypeRef cf) { return static_cast<CFTypeID>(object(cf)->kind); }

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks)
{
    auto* o = new Object(Kind::dictionary);
    // Retaining is all or nothing: unless both standard tables are passed, the dictionary holds
    // bare pointers and the caller must keep keys and values alive.
    o->retainsEntries = keyCallBacks == &kCFTypeDictionaryKeyCallBacks && valueCallBacks == &kCFTypeDictionaryValueCallBacks;
    return reinterpret_cast<CFMutableDictionaryRef>(o);
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value)
{
    Object* d = object(dictionary);
    // Retained before the old value is released. If the same object is set again and the
    // dictionary holds its only reference, the count goes 1, 2, 1; the other order would delete it
    // in between.
    if (d->retainsEntries)
        CFRetain(value);
    for (auto& entry : d->entries)
        if (same(entry.first, key)) {
            if (d->retainsEntries)
                CFRelease(entry.second);
            // The entry keeps its first key, so the equal key passed in is not retained.
            entry.second = value;
            return;
        }
    if (d->retainsEntries)
        CFRetain(key);
    d->entries.emplace_back(key, value);
}

// Returns the value without retaining it, after a linear search. The caller must retain it to keep
// it beyond the entry's life.
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key)
{
    for (const auto& [k, v] : object(dictionary)->entries)
        if (same(k, key))
            return v;
    return nullptr;
}

CFTypeID CFDictionaryGetTypeID(void) { return static_cast<CFTypeID>(Kind::dictionary); }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr)
{
    auto* o = new Object(Kind::number);
    switch (type) {
    case kCFNumberSInt32Type: o->integer = *static_cast<const int32_t*>(valuePtr); break;
    case kCFNumberSInt64Type: o->integer = *static_cast<const int64_t*>(valuePtr); break;
    default:
        // Other number types are refused; deleting the object brings the live count back, though
        // the made count keeps it.
        delete o;
        return nullptr;
    }
    return reinterpret_cast<CFNumberRef>(o);
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr)
{
    const Object* o = object(number);
    if (type == kCFNumberSInt64Type) {
        *static_cast<int64_t*>(valuePtr) = o->integer;
        return 1;
    }
    // Writes the low 32 bits even when the number does not fit, and reports that by returning 0:
    // 4294967301 stores 5 and returns 0, while 5 stores 5 and returns 1.
    if (type == kCFNumberSInt32Type) {
        *static_cast<int32_t*>(valuePtr) = static_cast<int32_t>(o->integer);
        return o->integer == static_cast<int32_t>(o->integer);
    }
    return 0;
}

CFTypeID CFNumberGetTypeID(void) { return static_cast<CFTypeID>(Kind::number); }

CFDataRef CFDataCreate(CFAllocatorRef, const uint8_t* bytes, CFIndex length)
{
    auto* o = new Object(Kind::data);
    // Copies the bytes, so the caller's buffer may go at once. The pointer from CFDataGetBytePtr
    // lasts only as long as the object.
    o->bytes.assign(bytes, bytes + length);
    return reinterpret_cast<CFDataRef>(o);
}

CFIndex CFDataGetLength(CFDataRef data) { return static_cast<CFIndex>(object(data)->bytes.size()); }
const uint8_t* CFDataGetBytePtr(CFDataRef data) { return object(data)->bytes.data(); }
CFTypeID CFDataGetTypeID(void) { return static_cast<CFTypeID>(Kind::data); }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding)
{
    auto* o = new Object(Kind::string);
    o->text = cStr;
    return reinterpret_cast<CFStringRef>(o);
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding)
{
    const std::string& text = object(string)->text;
    // The terminating zero needs room too: a text of 5 bytes requires a buffer of 6. Sizes of zero
    // or less are caught before the cast, which would turn a negative one into a huge number. On
    // failure the buffer stays untouched.
    if (bufferSize <= 0 || static_cast<size_t>(bufferSize) <= text.size())
        return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

CFTypeID CFStringGetTypeID(void) { return static_cast<CFTypeID>(Kind::string); }

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                         uint32_t inOutputBusNumber, uint32_t inNumberFrames, AudioBufferList* ioData)
{
    // The unit handle carries its own render function and the self pointer to pass it, so the call
    // goes straight there without a selector lookup.
    if (inUnit == nullptr || inUnit->render == nullptr)
        return kAudioUnitErr_NoConnection;
    return inUnit->render(inUnit->self, ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
}

} // extern "C"
