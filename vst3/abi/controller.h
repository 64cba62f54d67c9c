// The VST 3 edit controller family: IEditController, IMidiMapping, the host's
// IComponentHandler, the ParameterInfo record, and interfaces hosts ask for
// that this module does not offer.
#pragma once

#include "vst3/abi/base.h"

// Each flag is a single bit, so they combine with OR: an automatable list is 1 | 8 = 9.
inline constexpr int32_t kCanAutomate = 1;
inline constexpr int32_t kIsReadOnly = 2;
inline constexpr int32_t kIsWrapAround = 4;
inline constexpr int32_t kIsList = 8;
inline constexpr int32_t kIsHidden = 16;
inline constexpr int32_t kIsProgramChange = 0x8000;
inline constexpr int32_t kIsBypass = 0x10000;
inline constexpr UnitID kRootUnitId = 0;

// Crosses the binary interface by pointer, so the order and width of the fields are fixed. The
// strings lie inside the record, 128 UTF-16 units or 256 bytes each, terminator included.
struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Counts the steps between values, not the values: 3 means four states, and 0 means a
    // continuous parameter.
    int32_t stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32_t flags;
};
// The offsets follow from the sizes: 4 + 3 * 256 = 772 for stepCount, and 772 + 4 = 776 is already
// a multiple of 8, so the double needs no padding before it.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
              offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
              offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);

// IComponentHandler (host side; only addRef and release are called on it)
struct IComponentHandlerVtbl {
    // The base table is embedded first, so a pointer to this table also serves as a pointer to an
    // FUnknownVtbl.
    FUnknownVtbl unknown;
    // [control]
    tresult (*beginEdit)(void* self, ParamID id);
    // [control]
    tresult (*performEdit)(void* self, ParamID id, ParamValue valueNormalized);
    // [control]
    tresult (*endEdit)(void* self, ParamID id);
    // [control]
    tresult (*restartComponent)(void* self, int32_t flags);
};
// A call goes through the table and passes the record itself as self, as in
// handler->lpVtbl->beginEdit(handler, id).
struct IComponentHandler {
    const IComponentHandlerVtbl* lpVtbl;
};
// The second word shows the two byte orders of makeUid: 0x0BD045DB is stored as D0 0B DB 45 on
// Windows, in two swapped halves, and as 0B D0 45 DB elsewhere.
inline constexpr StoredUid Steinberg_Vst_IComponentHandler_iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

// IEditController
struct IEditControllerVtbl {
    // Brings five slots, the three of FUnknown and then initialize and terminate, so
    // setComponentState is the sixth entry. The slots below are found by position alone and must
    // keep their order.
    IPluginBaseVtbl base;
    // [control]
    tresult (*setComponentState)(void* self, IBStream* state);
    // [control]
    tresult (*setState)(void* self, IBStream* state);
    // [control]
    tresult (*getState)(void* self, IBStream* state);
    // [control]
    int32_t (*getParameterCount)(void* self);
    // [control]
    tresult (*getParameterInfo)(void* self, int32_t paramIndex, ParameterInfo* info);
    // [control]
    tresult (*getParamStringByValue)(void* self, ParamID id, ParamValue valueNormalized, TChar* string);
    // [control]
    tresult (*getParamValueByString)(void* self, ParamID id, TChar* string, ParamValue* valueNormalized);
    // [control]
    ParamValue (*normalizedParamToPlain)(void* self, ParamID id, ParamValue valueNormalized);
    // [control]
    ParamValue (*plainParamToNormalized)(void* self, ParamID id, ParamValue plainValue);
    // [control]
    ParamValue (*getParamNormalized)(void* self, ParamID id);
    // [control]
    tresult (*setParamNormalized)(void* self, ParamID id, ParamValue value);
    // [control]
    tresult (*setComponentHandler)(void* self, IComponentHandler* handler);
    // [control]
    void* (*createView)(void* self, FIDString name);
};
struct IEditController {
    const IEditControllerVtbl* lpVtbl;
};
inline constexpr StoredUid Steinberg_Vst_IEditController_iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

// IMidiMapping
struct IMidiMappingVtbl {
    FUnknownVtbl unknown;
    // [control]
    tresult (*getMidiControllerAssignment)(void* self, int32_t busIndex, int16_t channel, CtrlNumber midiControllerNumber,
                                           ParamID* id);
};
struct IMidiMapping {
    const IMidiMappingVtbl* lpVtbl;
};
inline constexpr StoredUid Steinberg_Vst_IMidiMapping_iid = makeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

// Not offered by this module; hosts ask for them.
inline constexpr StoredUid Steinberg_Vst_IConnectionPoint_iid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr StoredUid Steinberg_Vst_IUnitInfo_iid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr StoredUid Steinberg_Vst_IEditController2_iid = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);

// Inherited plus own slots: 3 + 4 = 7 here, then 5 + 13 = 18 and 3 + 1 = 4. A slot added or
// dropped breaks the build, but two swapped slots leave the size unchanged and pass unnoticed.
static_assert(sizeof(IComponentHandlerVtbl) == 7 * sizeof(void*));
static_assert(sizeof(IEditControllerVtbl) == 18 * sizeof(void*));
static_assert(sizeof(IMidiMappingVtbl) == 4 * sizeof(void*));
