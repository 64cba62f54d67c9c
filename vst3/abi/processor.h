// The VST 3 audio processor family: IComponent, IAudioProcessor,
// IProcessContextRequirements, their records, and the host's parameter queues.
#pragma once

#include "vst3/abi/base.h"

// Defines the binary contract for audio processing: the constants, records and function tables
// shared by host and plug-in. Buses, arrangements and the sample rate are set while the component
// is inactive, setActive then applies them, and process receives one ProcessData per block.
// Parameter changes travel inside that record as a list of queues, which the plug-in reads through
// the host's own tables. Field order and slot order are the contract, so the static_asserts pin
// sizes and offsets.
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr int32_t kMain = 0;
inline constexpr int32_t kAux = 1;
// A bit in BusInfo::flags that only advises the host. The component's own bus switches start at 0,
// so activateBus must still be called before setActive for audio to be filtered.
inline constexpr uint32_t kDefaultActive = 1;
inline constexpr int32_t kSample32 = 0;
inline constexpr int32_t kSample64 = 1;
inline constexpr int32_t kRealtime = 0;
inline constexpr int32_t kPrefetch = 1;
inline constexpr int32_t kOffline = 2;
// Arrangements are bit sets with one bit per speaker: this is bit 19, stereo is bits 0 and 1.
// pluginSetBusArrangements compares the whole value, so a single channel on another speaker bit is
// refused.
inline constexpr SpeakerArrangement kSpeakerArrMono = 0x80000; // kSpeakerM alone
inline constexpr SpeakerArrangement kSpeakerArrStereo = 3;

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    int32_t busType;
    uint32_t flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};

struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32_t numChannels;
    // One bit per channel, bit 0 for the first. Its 8-byte alignment leaves 4 bytes of padding
    // after numChannels.
    uint64_t silenceFlags;
    // Both members are the same pointer to a table of numChannels channel pointers. zeroOutputs
    // can therefore walk channelBuffers32 for 64-bit blocks too and change only the byte count:
    // 512 samples are 2048 bytes as float, 4096 as double.
    union { // by the block's symbolicSampleSize
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

// Declared early because ProcessData points to it before its table is defined.
struct IParameterChanges;

struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    // May be 0: pluginProcess then filters no samples but still takes the parameter changes.
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    // An array of numInputs buses, or null, which firstChannel treats as having no channel.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    // Null when the block brings no changes. processParams walks the list twice, for the block's
    // start and for its end.
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    void* inputEvents;
    void* outputEvents;
    void* processContext;
};

static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
              offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, channelBuffers32) == 16);
// Five int32_t fields take 20 bytes, padding brings inputs to 24, and seven 8-byte pointers end at
// 80. A build with 4-byte pointers fails here.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, numSamples) == 8 &&
              offsetof(ProcessData, numInputs) == 12 && offsetof(ProcessData, numOutputs) == 16 &&
              offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 && offsetof(ProcessData, processContext) == 72);

// IParamValueQueue (host side)
struct IParamValueQueueVtbl {
    // The three FUnknown entries come first, so getParameterId is slot 3. The host fills this
    // table and the plug-in calls through it, as edgePoint does.
    FUnknownVtbl unknown;
    // [audio]
    ParamID (*getParameterId)(void* self);
    // [audio]
    int32_t (*getPointCount)(void* self);
    // [audio]
    tresult (*getPoint)(void* self, int32_t index, int32_t* sampleOffset, ParamValue* value);
    // [audio]
    tresult (*addPoint)(void* self, int32_t sampleOffset, ParamValue value, int32_t* index);
};
struct IParamValueQueue {
    const IParamValueQueueVtbl* lpVtbl;
};
inline constexpr StoredUid Steinberg_Vst_IParamValueQueue_iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

// IParameterChanges (host side)
struct IParameterChangesVtbl {
    FUnknownVtbl unknown;
    // [audio]
    int32_t (*getParameterCount)(void* self);
    // [audio]
    IParamValueQueue* (*getParameterData)(void* self, int32_t index);
    // [audio]
    IParamValueQueue* (*addParameterData)(void* self, const ParamID* id, int32_t* index);
};
// Queues returned by getParameterData are used without a release, and applyQueues skips a null
// one.
struct IParameterChanges {
    const IParameterChangesVtbl* lpVtbl;
};
inline constexpr StoredUid Steinberg_Vst_IParameterChanges_iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

// IComponent
struct IComponentVtbl {
    // Brings five entries, FUnknown's three plus initialize and terminate, so getControllerClassId
    // is slot 5.
    IPluginBaseVtbl base;
    // [control]
    tresult (*getControllerClassId)(void* self, TUID classId);
    // [control, inactive]
    tresult (*setIoMode)(void* self, IoMode mode);
    // [control]
    int32_t (*getBusCount)(void* self, MediaType type, BusDirection dir);
    // [control]
    tresult (*getBusInfo)(void* self, MediaType type, BusDirection dir, int32_t index, BusInfo* bus);
    // [control]
    tresult (*getRoutingInfo)(void* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
    // [control, inactive]
    tresult (*activateBus)(void* self, MediaType type, BusDirection dir, int32_t index, TBool state);
    // [control]
    tresult (*setActive)(void* self, TBool state);
    // [control, beside process]
    tresult (*setState)(void* self, IBStream* state);
    // [control, beside process]
    tresult (*getState)(void* self, IBStream* state);
};
struct IComponent {
    const IComponentVtbl* lpVtbl;
};
inline constexpr StoredUid Steinberg_Vst_IComponent_iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

// IAudioProcessor
struct IAudioProcessorVtbl {
    FUnknownVtbl unknown;
    // [control, inactive]
    tresult (*setBusArrangements)(void* self, SpeakerArrangement* inputs, int32_t numIns,
                                  SpeakerArrangement* outputs, int32_t numOuts);
    // [control]
    tresult (*getBusArrangement)(void* self, BusDirection dir, int32_t index, SpeakerArrangement* arr);
    // [control]
    tresult (*canProcessSampleSize)(void* self, int32_t symbolicSampleSize);
    // [control]
    uint32_t (*getLatencySamples)(void* self);
    // [control, inactive]
    tresult (*setupProcessing)(void* self, ProcessSetup* setup);
    // [control|audio]
    tresult (*setProcessing)(void* self, TBool state);
    // [audio]
    tresult (*process)(void* self, ProcessData* data);
    // [control|audio]
    uint32_t (*getTailSamples)(void* self);
};
// Shares one Plugin record with IComponent but sits in a different slot of it. A self pointer from
// one interface must not be passed to the other's entries, since each steps back to the record by
// its own slot.
struct IAudioProcessor {
    const IAudioProcessorVtbl* lpVtbl;
};
inline constexpr StoredUid Steinberg_Vst_IAudioProcessor_iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

// IProcessContextRequirements
struct IProcessContextRequirementsVtbl {
    // The one entry after these returns a bit mask of the processContext fields the plug-in needs;
    // this component returns 0 for none.
    FUnknownVtbl unknown;
    // [any]
    uint32_t (*getProcessContextRequirements)(void* self);
};
struct IProcessContextRequirements {
    const IProcessContextRequirementsVtbl* lpVtbl;
};
inline constexpr StoredUid Steinberg_Vst_IProcessContextRequirements_iid =
    makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

static_assert(sizeof(IParamValueQueueVtbl) == 7 * sizeof(void*));
static_assert(sizeof(IParameterChangesVtbl) == 6 * sizeof(void*));
// Five base entries plus nine of its own. The count catches a missing entry but not two swapped
// ones, so the order needs checking by eye.
static_assert(sizeof(IComponentVtbl) == 14 * sizeof(void*));
static_assert(sizeof(IAudioProcessorVtbl) == 11 * sizeof(void*));
static_assert(sizeof(IProcessContextRequirementsVtbl) == 4 * sizeof(void*));
