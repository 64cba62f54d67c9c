// The VST 3 binary interface, declared from its published facts: scalar types,
// result codes, identifiers, and the FUnknown family with the host's stream.
// An interface is a record whose first member points to a constant table of
// function pointers; every operation takes the interface pointer first.
//
// Each slot carries its contract as a tag, from this vocabulary alone:
//   [control]  the host's control (main) thread, never at once with process
//   [audio]    the audio thread, inside process: nothing there may allocate,
//              wait for a lock or make a system call
//   [any]      any thread, also several at once and beside process
//   [control|audio]  one of the two, as the host chooses, never both at once
// and after a comma, where the call is bound to a stage of the component:
//   inactive        only before activation or after deactivation
//   beside process  also while the audio thread is inside process
// A slot of a host-side interface is tagged with where the plug-in may call
// it. What this module does inside a call is said at its implementation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

using tresult = int32_t;
using TBool = uint8_t;
using TUID = char[16];
using FIDString = const char*;
using TChar = char16_t;
using String128 = TChar[128];
using ParamID = uint32_t;
using ParamValue = double;
using SampleRate = double;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using CtrlNumber = int16_t;

// Windows stores identifiers in COM GUID layout and uses COM's HRESULT values.
#ifdef _WIN32
inline constexpr bool vst3ComPlatform = true;
#else
inline constexpr bool vst3ComPlatform = false;
#endif

constexpr tresult vst3Result(int32_t posix, uint32_t windows)
{
    return vst3ComPlatform ? static_cast<tresult>(windows) : posix;
}

inline constexpr tresult kResultOk = vst3Result(0, 0);
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = vst3Result(1, 1);
inline constexpr tresult kInvalidArgument = vst3Result(2, 0x80070057);
inline constexpr tresult kNotImplemented = vst3Result(3, 0x80004001);
inline constexpr tresult kInternalError = vst3Result(4, 0x80004005);
inline constexpr tresult kNotInitialized = vst3Result(5, 0x8000FFFF);
inline constexpr tresult kOutOfMemory = vst3Result(6, 0x8007000E);
inline constexpr tresult kNoInterface = vst3Result(-1, 0x80004002);

// A stored identifier: 16 bytes built at compile time from the four 32-bit
// words in which the interface is published.
using StoredUid = std::array<char, 16>;

constexpr StoredUid makeUid(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    StoredUid uid{};
    auto put = [&uid](int at, uint32_t value, int bytes, bool littleEndian) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (littleEndian ? i : bytes - 1 - i);
            uid[at + i] = static_cast<char>((value >> shift) & 0xffu);
        }
    };
    if (vst3ComPlatform) {
        put(0, w0, 4, true);
        put(4, w1 >> 16, 2, true);
        put(6, w1 & 0xffffu, 2, true);
    } else {
        put(0, w0, 4, false);
        put(4, w1, 4, false);
    }
    put(8, w2, 4, false);
    put(12, w3, 4, false);
    return uid;
}

// A plain 16-byte comparison: callers pass identifiers in this platform's order.
inline bool uidEquals(const char* bytes, const StoredUid& uid) { return std::memcmp(bytes, uid.data(), 16) == 0; }

// FUnknown
struct FUnknownVtbl {
    // [any]
    tresult (*queryInterface)(void* self, const TUID iid, void** obj);
    // [any]
    uint32_t (*addRef)(void* self);
    // [any] the last release frees the object: never on the audio thread
    uint32_t (*release)(void* self);
};
struct FUnknown {
    const FUnknownVtbl* lpVtbl;
};
inline constexpr StoredUid Steinberg_FUnknown_iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

// IPluginBase
struct IPluginBaseVtbl {
    FUnknownVtbl unknown;
    // [control, inactive]
    tresult (*initialize)(void* self, FUnknown* context);
    // [control, inactive]
    tresult (*terminate)(void* self);
};
inline constexpr StoredUid Steinberg_IPluginBase_iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

// IBStream (host side)
inline constexpr int32_t kIBSeekSet = 0;
inline constexpr int32_t kIBSeekCur = 1;
inline constexpr int32_t kIBSeekEnd = 2;
struct IBStreamVtbl {
    FUnknownVtbl unknown;
    // [control, beside process]
    tresult (*read)(void* self, void* buffer, int32_t numBytes, int32_t* numBytesRead);
    // [control, beside process]
    tresult (*write)(void* self, void* buffer, int32_t numBytes, int32_t* numBytesWritten);
    // [control, beside process]
    tresult (*seek)(void* self, int64_t pos, int32_t mode, int64_t* result);
    // [control, beside process]
    tresult (*tell)(void* self, int64_t* pos);
};
struct IBStream {
    const IBStreamVtbl* lpVtbl;
};
inline constexpr StoredUid Steinberg_IBStream_iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

static_assert(sizeof(FUnknownVtbl) == 3 * sizeof(void*));
static_assert(sizeof(IPluginBaseVtbl) == 5 * sizeof(void*));
static_assert(sizeof(IBStreamVtbl) == 7 * sizeof(void*));
