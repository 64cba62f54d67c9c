// Audio Unit v2 declarations: the properties a mono effect answers, the
// records they carry, and the parameter's description.
#pragma once

#include "au/abi/component.h"

extern "C" {

// These numbers are the binary contract with hosts, gaps included, so they can't be renumbered.
// The property methods carry values as untyped bytes with a size; the ID alone tells both sides
// which type lies behind the pointer.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ClassInfo = 0;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_MakeConnection = 1;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SampleRate = 2;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterList = 3;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterInfo = 4;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ElementCount = 11;
// A Float64 in seconds, not samples: 48 samples of delay at 48000 Hz are reported as 0.001. The
// tail time uses the same unit.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_Latency = 12;
// The value is an array of AUChannelInfo, and its length follows from the size: 8 bytes mean two
// entries.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SupportedNumChannels = 13;
// The upper bound for inNumberFrames in a render call, which lets buffers be allocated before
// rendering starts. A larger request is answered with kAudioUnitErr_TooManyFramesToProcess.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_MaximumFramesPerSlice = 14;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_TailTime = 20;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_BypassEffect = 21;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_LastRenderError = 22;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ContextName = 25;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_HostCallbacks = 27;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_InPlaceProcessing = 29;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterStringFromValue = 33;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_PresentPreset = 36;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_OfflineRender = 37;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterValueFromString = 38;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_AUHostIdentifier = 46;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ShouldAllocateBuffer = 51;

// The two fields belong together: inputProcRefCon comes back as the callback's inRefCon, so a new
// proc must not be paired with an old pointer.
struct AURenderCallbackStruct {
    AURenderCallback inputProc; // null: no callback
    void* inputProcRefCon;
};
static_assert(sizeof(AURenderCallbackStruct) == 16 && offsetof(AURenderCallbackStruct, inputProcRefCon) == 8);

// The other way to feed an input: instead of calling a callback, the unit pulls from
// sourceAudioUnit through AudioUnitRender, with sourceOutputNumber as the bus.
struct AudioUnitConnection {
    AudioUnit sourceAudioUnit; // null: disconnect
    uint32_t sourceOutputNumber;
    uint32_t destInputNumber;
};
static_assert(sizeof(AudioUnitConnection) == 16 && offsetof(AudioUnitConnection, sourceOutputNumber) == 8 &&
              offsetof(AudioUnitConnection, destInputNumber) == 12);

// One supported pairing of input and output counts; 1 and 1 is mono to mono. The fields are signed
// because negative values are wildcards: -1 and -1 accept any count as long as both sides match.
struct AUChannelInfo {
    int16_t inChannels;
    int16_t outChannels;
};
static_assert(sizeof(AUChannelInfo) == 4 && offsetof(AUChannelInfo, outChannels) == 2);

// The pointer's alignment leaves four bytes of padding after presetNumber. A new instance starts
// with number -1 and the name "Untitled", made in auOpen.
struct AUPreset {
    int32_t presetNumber; // below 0: a user's preset
    CFStringRef presetName;
};
static_assert(sizeof(AUPreset) == 16 && offsetof(AUPreset, presetName) == 8);

// The procs are held as plain pointers, so each must be cast to its exact prototype before a call,
// with hostUserData as the first argument. A host may leave any of them null, so check each one
// separately.
struct HostCallbackInfo {
    void* hostUserData;
    void* beatAndTempoProc;
    void* musicalTimeLocationProc;
    void* transportStateProc;
    void* transportStateProc2;
};
static_assert(sizeof(HostCallbackInfo) == 40 && offsetof(HostCallbackInfo, beatAndTempoProc) == 8 &&
              offsetof(HostCallbackInfo, musicalTimeLocationProc) == 16 &&
              offsetof(HostCallbackInfo, transportStateProc) == 24 &&
              offsetof(HostCallbackInfo, transportStateProc2) == 32);

struct AUHostVersionIdentifier {
    CFStringRef hostName;
    uint32_t hostVersion;
};
static_assert(sizeof(AUHostVersionIdentifier) == 16 && offsetof(AUHostVersionIdentifier, hostVersion) == 8);

// The fields take 20 bytes; the pointer's 8-byte alignment rounds the size up to 24.
struct AudioUnitParameter {
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};
static_assert(sizeof(AudioUnitParameter) == 24 && offsetof(AudioUnitParameter, mParameterID) == 8 &&
              offsetof(AudioUnitParameter, mScope) == 12 && offsetof(AudioUnitParameter, mElement) == 16);

struct AudioUnitProperty {
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};
static_assert(sizeof(AudioUnitProperty) == 24 && offsetof(AudioUnitProperty, mPropertyID) == 8 &&
              offsetof(AudioUnitProperty, mScope) == 12 && offsetof(AudioUnitProperty, mElement) == 16);

inline constexpr uint32_t kAudioUnitParameterUnit_Hertz = 8;
// Passes one reference to cfNameString to the receiver, which releases it. A string the instance
// keeps, such as parameterName, must be retained for each query that sets this flag, or the host's
// release would use up the instance's own reference.
inline constexpr uint32_t kAudioUnitParameterFlag_CFNameRelease = 1u << 4;
inline constexpr uint32_t kAudioUnitParameterFlag_DisplayLogarithmic = 1u << 22;
// Without this bit a host doesn't look at cfNameString and falls back to the name array.
inline constexpr uint32_t kAudioUnitParameterFlag_HasCFNameString = 1u << 27;
inline constexpr uint32_t kAudioUnitParameterFlag_IsReadable = 1u << 30;
// The unsigned 1 lets the shift reach the top bit, 0x80000000, without signed overflow.
inline constexpr uint32_t kAudioUnitParameterFlag_IsWritable = 1u << 31;

// Alignment adds padding in three places: 52 to 56 before unitName, 68 to 72 before cfNameString,
// and 100 to 104 at the end. Zero the whole record before filling it so that no field is left
// undefined.
struct AudioUnitParameterInfo {
    char name[52]; // unused: zero
    CFStringRef unitName; // for the custom unit alone
    uint32_t clumpID;
    CFStringRef cfNameString;
    uint32_t unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    uint32_t flags;
};
static_assert(sizeof(AudioUnitParameterInfo) == 104 && offsetof(AudioUnitParameterInfo, unitName) == 56 &&
              offsetof(AudioUnitParameterInfo, clumpID) == 64 && offsetof(AudioUnitParameterInfo, cfNameString) == 72 &&
              offsetof(AudioUnitParameterInfo, unit) == 80 && offsetof(AudioUnitParameterInfo, minValue) == 84 &&
              offsetof(AudioUnitParameterInfo, maxValue) == 88 && offsetof(AudioUnitParameterInfo, defaultValue) == 92 &&
              offsetof(AudioUnitParameterInfo, flags) == 96);

inline constexpr uint32_t kParameterEvent_Immediate = 1;
inline constexpr uint32_t kParameterEvent_Ramped = 2;

// Sixteen bytes of address and type, then a 16-byte union. eventType decides which union member is
// valid, so read it first: the bytes at offset 16 are a signed start in a ramp but an unsigned
// offset in an immediate event.
struct AudioUnitParameterEvent {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    uint32_t eventType;
    union {
        struct {
            // Take a start of -256, a duration of 1024 and values from 0 to 1: at this buffer's
            // first frame the ramp is 256 / 1024 through, so the value there is 0.25, not
            // startValue.
            int32_t startBufferOffset; // below 0: the ramp began in an earlier buffer
            uint32_t durationInFrames; // of the whole ramp
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct {
            // Counted in frames from the start of the buffer about to be rendered; unlike a ramp's
            // start, it can't lie before it.
            uint32_t bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
};
static_assert(sizeof(AudioUnitParameterEvent) == 32 && offsetof(AudioUnitParameterEvent, element) == 4 &&
              offsetof(AudioUnitParameterEvent, parameter) == 8 && offsetof(AudioUnitParameterEvent, eventType) == 12 &&
              offsetof(AudioUnitParameterEvent, eventValues.ramp.startBufferOffset) == 16 &&
              offsetof(AudioUnitParameterEvent, eventValues.ramp.durationInFrames) == 20 &&
              offsetof(AudioUnitParameterEvent, eventValues.ramp.startValue) == 24 &&
              offsetof(AudioUnitParameterEvent, eventValues.ramp.endValue) == 28 &&
              offsetof(AudioUnitParameterEvent, eventValues.immediate.bufferOffset) == 16 &&
              offsetof(AudioUnitParameterEvent, eventValues.immediate.value) == 20);

// The parameter's text both ways. Not among the measured layouts: the fields
// in the order the format names them, each at its natural alignment.
struct AudioUnitParameterStringFromValue {
    // The caller fills in this field and inValue before the get call, so the outgoing data pointer
    // also carries input and must not be cleared first.
    AudioUnitParameterID inParamID;
    const AudioUnitParameterValue* inValue; // null: the parameter's present value
    // The receiver's release needs a reference of its own, so hand out a newly created or retained
    // string.
    CFStringRef outString;                  // the host releases it
};
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24 &&
              offsetof(AudioUnitParameterStringFromValue, inValue) == 8 &&
              offsetof(AudioUnitParameterStringFromValue, outString) == 16);

// Works in the same two-way manner, but the result is stored in the record itself, so there is
// nothing to release for it. inString stays the caller's.
struct AudioUnitParameterValueFromString {
    AudioUnitParameterID inParamID;
    CFStringRef inString;
    AudioUnitParameterValue outValue;
};
static_assert(sizeof(AudioUnitParameterValueFromString) == 24 &&
              offsetof(AudioUnitParameterValueFromString, inString) == 8 &&
              offsetof(AudioUnitParameterValueFromString, outValue) == 16);

} // extern "C"
