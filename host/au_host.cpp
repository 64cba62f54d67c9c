/*
 * Stands in for an Audio Unit host: it loads a bundle's module and drives one mono unit through
 * the unit's own dispatch table. Info.plist yields the component codes and the name of the factory
 * symbol, which is then found in the shared library. An instance gets its unit from that factory
 * and reaches each entry point by selector, cast to the matching function type. The calls build on
 * each other: load the module, open the instance, start it, then process blocks. Input flows
 * backwards: process parks a pointer, and the unit pulls it through a callback during the render.
 * State travels as a blob inside a property dictionary.
 */
#include "host/au_host.h"

#include <cstring>

#include "au/abi/system.h"
#include "host/read_text.h"
#include "host/shared_library.h"
#include "shared/state_blob.h"

namespace {

// The value of a key in the plist's one AudioComponents dictionary: the text
// of the element that follows "<key>key</key>".
std::string plistValue(const std::string& plist, const std::string& key)
{
    const size_t at = plist.find("<key>" + key + "</key>");
    // The tags around the key take 5 + 6 = 11 characters, so for "type" the search starts 15
    // characters past at, just behind the closing tag. A failed search carries npos through each
    // later step, and the result is then empty.
    const size_t open = at == std::string::npos ? at : plist.find('>', plist.find('<', at + key.size() + 11));
    const size_t close = open == std::string::npos ? open : plist.find('<', open);
    return close == std::string::npos ? "" : plist.substr(open + 1, close - open - 1);
}

// Packs four characters with the first in the top byte: "abcd" gives 0x61626364. Text of another
// length gives 0, which load treats as a missing type.
uint32_t code(const std::string& text)
{
    uint32_t value = 0;
    // The cast to an unsigned byte keeps a character above 0x7F from sign-extending over the bytes
    // already packed.
    for (size_t i = 0; i < 4 && i < text.size(); ++i)
        value = value << 8 | static_cast<uint8_t>(text[i]);
    return text.size() == 4 ? value : 0;
}

// A key for one use.
struct Key {
    // Owns the created string until the end of the scope; copying is deleted because two owners
    // would release it twice.
    explicit Key(const char* text) : ref(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8)) {}
    ~Key() { CFRelease(ref); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    CFStringRef ref;
};

void putNumber(CFMutableDictionaryRef d, const char* key, int64_t value)
{
    const Key name(key);
    const CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
    CFDictionarySetValue(d, name.ref, number);
    // The dictionary must have been created with the retaining callbacks, as load does; it then
    // holds its own reference and this one can go.
    CFRelease(number);
}

} // namespace

// Drops the previous module first, so a failed load leaves no factory behind. The description,
// however, is replaced as soon as the plist has been read, even if a later step fails.
bool AuModule::load(const std::string& bundleDir)
{
    unload();
    const std::string contents = bundleDir + "/Contents/";
    std::string plist;
    if (!readText(contents + "Info.plist", plist)) {
        error_ = bundleDir + ": not an Audio Unit bundle (no Contents/Info.plist)";
        return false;
    }
    const std::string factoryName = plistValue(plist, "factoryFunction");
    description_ = {code(plistValue(plist, "type")), code(plistValue(plist, "subtype")),
                    code(plistValue(plist, "manufacturer")), 0, 0};
    if (factoryName.empty() || description_.componentType == 0) {
        error_ = bundleDir + ": Info.plist describes no component";
        return false;
    }
#if defined(__x86_64__)
    // The directory is fixed at compile time, since a process can load only code of its own
    // architecture.
    const std::string module = contents + "x86_64-linux/qvfx_hipass.so";
#else
    const std::string module = contents + "aarch64-linux/qvfx_hipass.so";
#endif
    library_ = openLibrary(module, error_);
    if (library_ == nullptr)
        return false;
    factory_ = reinterpret_cast<AudioComponentFactoryFunction>(librarySymbol(library_, factoryName.c_str()));
    if (factory_ == nullptr) {
        error_ = module + ": no " + factoryName;
        // The library did open, so it is closed again here; the message set above survives the
        // unload.
        unload();
        return false;
    }
    return true;
}

// Units made by the factory must be closed before this, because their code lives in the library.
void AuModule::unload()
{
    closeLibrary(library_);
    library_ = nullptr;
    factory_ = nullptr;
}

bool AuInstance::open()
{
    close();
    unit_ = module_.factory()(&module_.description());
    if (unit_ == nullptr)
        return false;
    // The render function is looked up once and kept, so that rendering needs no lookup per block.
    // This needs unit_ to be set, and comes before Open because Open receives the handle's
    // address.
    handle_ = {method<AudioUnitRenderProc>(kAudioUnitRenderSelect), unit_};
    if (unit_->Open(unit_, &handle_) != noErr) {
        // Close is called even though Open failed: it is the one call here through which the unit
        // is given up.
        close();
        return false;
    }
    return true;
}

void AuInstance::close()
{
    if (unit_ != nullptr)
        unit_->Close(unit_);
    unit_ = nullptr;
}

AudioComponentMethod AuInstance::lookup(int16_t selector) const { return unit_->Lookup(selector); }

// The caller must name the function type that belongs to the selector, as nothing checks the cast.
// The result is called directly, so the unit must be open and implement that selector.
template <class Method>
Method AuInstance::method(int16_t selector) const
{
    return reinterpret_cast<Method>(unit_->Lookup(selector));
}

OSStatus AuInstance::initialize() { return method<AudioUnitInitializeProc>(kAudioUnitInitializeSelect)(unit_); }

OSStatus AuInstance::uninitialize() { return method<AudioUnitUninitializeProc>(kAudioUnitUninitializeSelect)(unit_); }

OSStatus AuInstance::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     uint32_t* size, Boolean* writable)
{
    return method<AudioUnitGetPropertyInfoProc>(kAudioUnitGetPropertyInfoSelect)(unit_, id, scope, element, size,
                                                                                  writable);
}

OSStatus AuInstance::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                                 uint32_t* size)
{
    return method<AudioUnitGetPropertyProc>(kAudioUnitGetPropertySelect)(unit_, id, scope, element, data, size);
}

OSStatus AuInstance::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* data, uint32_t size)
{
    return method<AudioUnitSetPropertyProc>(kAudioUnitSetPropertySelect)(unit_, id, scope, element, data, size);
}

// Parameters are addressed on the global scope, element 0, so a caller passes just the id.
OSStatus AuInstance::getParameter(AudioUnitParameterID id, AudioUnitParameterValue* value)
{
    return method<AudioUnitGetParameterProc>(kAudioUnitGetParameterSelect)(unit_, id, kAudioUnitScope_Global, 0,
                                                                            value);
}

OSStatus AuInstance::setParameter(AudioUnitParameterID id, AudioUnitParameterValue value, uint32_t bufferOffset)
{
    return method<AudioUnitSetParameterProc>(kAudioUnitSetParameterSelect)(unit_, id, kAudioUnitScope_Global, 0,
                                                                            value, bufferOffset);
}

OSStatus AuInstance::scheduleParameters(const AudioUnitParameterEvent* events, uint32_t count)
{
    return method<AudioUnitScheduleParametersProc>(kAudioUnitScheduleParametersSelect)(unit_, events, count);
}

OSStatus AuInstance::reset()
{
    return method<AudioUnitResetProc>(kAudioUnitResetSelect)(unit_, kAudioUnitScope_Global, 0);
}

OSStatus AuInstance::render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                            uint32_t frames, AudioBufferList* data)
{
    return handle_.render(unit_, flags, timeStamp, bus, frames, data);
}

OSStatus AuInstance::addPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon)
{
    return method<AudioUnitAddPropertyListenerProc>(kAudioUnitAddPropertyListenerSelect)(unit_, id, proc, refCon);
}

// Removal goes by the function and refCon together; pass the same pair that was added.
OSStatus AuInstance::removePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon)
{
    return method<AudioUnitRemovePropertyListenerWithUserDataProc>(kAudioUnitRemovePropertyListenerWithUserDataSelect)(
        unit_, id, proc, refCon);
}

OSStatus AuInstance::addRenderNotify(AURenderCallback proc, void* refCon)
{
    return method<AudioUnitAddRenderNotifyProc>(kAudioUnitAddRenderNotifySelect)(unit_, proc, refCon);
}

OSStatus AuInstance::removeRenderNotify(AURenderCallback proc, void* refCon)
{
    return method<AudioUnitRemoveRenderNotifyProc>(kAudioUnitRemoveRenderNotifySelect)(unit_, proc, refCon);
}

// The pending input, lent: the unit's list points at the host's samples
// (as the callback's contract allows), which the unit reads and never writes.
OSStatus AuInstance::supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                                 uint32_t frames, AudioBufferList* data)
{
    const auto* self = static_cast<const AuInstance*>(refCon);
    // A request for no frames succeeds even when no input is pending.
    if (frames == 0)
        return noErr;
    // input_ is set just while process runs, so a pull at another time ends in this error.
    if (self->input_ == nullptr || data == nullptr || data->mNumberBuffers != 1)
        return kAudio_ParamError;
    data->mBuffers[0].mData = const_cast<float*>(self->input_);
    data->mBuffers[0].mDataByteSize = frames * static_cast<uint32_t>(sizeof(float));
    return noErr;
}

// Formats, block size and callback must be in place before initialize. The chain stops at the
// first failure and leaves the earlier settings as they are.
bool AuInstance::start(double sampleRate, uint32_t maxFrames)
{
    // Packed 32-bit mono: 4 bytes per packet, 1 frame per packet, 4 bytes per frame, 1 channel.
    const AudioStreamBasicDescription mono = {sampleRate, kAudioFormatLinearPCM, kAudioFormatFlagsCanonical, 4, 1, 4, 1,
                                              32, 0};
    // The unit keeps this address for its callbacks, so the instance must stay where it is while
    // the unit can render.
    const AURenderCallbackStruct input = {supplyInput, this};
    return set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, mono) == noErr &&
           set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, mono) == noErr &&
           set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, maxFrames) == noErr &&
           set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, input) == noErr && initialize() == noErr;
}

OSStatus AuInstance::process(const float* in, float* out, uint32_t frames)
{
    input_ = in;
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = sampleTime_;
    timeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    // One buffer of one channel over the caller's memory: 512 frames make 2048 bytes.
    AudioBufferList output{1, {{1, frames * static_cast<uint32_t>(sizeof(float)), out}}};
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = render(&flags, &timeStamp, 0, frames, &output);
    // The samples are lent for this one render; a later pull must not find the old pointer.
    input_ = nullptr;
    // Time advances even when the render failed, so it counts the frames asked for.
    sampleTime_ += frames;
    return status;
}

bool AuInstance::save(float* cutoffHz)
{
    CFPropertyListRef state = nullptr;
    if (get(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, &state) != noErr || state == nullptr)
        return false;
    const Key data("data");
    // The blob is borrowed from the dictionary, so it must be decoded before state is released.
    const auto blob = static_cast<CFDataRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), data.ref));
    // The size is checked before decoding; on a mismatch cutoffHz stays untouched.
    const bool saved = blob != nullptr && CFDataGetLength(blob) == stateBlobSize;
    if (saved)
        *cutoffHz = stateBlobDecode(CFDataGetBytePtr(blob));
    CFRelease(state);
    return saved;
}

bool AuInstance::load(float cutoffHz)
{
    // Capacity 0 sets no limit. The callbacks make the dictionary retain its keys and values,
    // which is why each can be released right after it is added.
    CFMutableDictionaryRef state =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const AudioComponentDescription& d = module_.description();
    // The codes come from the loaded module's own description, so the state names the very
    // component that receives it.
    putNumber(state, "version", 0);
    putNumber(state, "type", d.componentType);
    putNumber(state, "subtype", d.componentSubType);
    putNumber(state, "manufacturer", d.componentManufacturer);
    uint8_t bytes[stateBlobSize];
    stateBlobEncode(cutoffHz, bytes);
    const Key data("data");
    const CFDataRef blob = CFDataCreate(nullptr, bytes, stateBlobSize);
    CFDictionarySetValue(state, data.ref, blob);
    CFRelease(blob);
    // Gives set a value of the property's own type rather than a mutable dictionary reference.
    const CFPropertyListRef list = state;
    const bool loaded = set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, list) == noErr;
    CFRelease(state);
    return loaded;
}
