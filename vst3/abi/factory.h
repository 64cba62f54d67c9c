// The VST 3 plug-in factory family: IPluginFactory, 2 and 3 with their info records.
#pragma once

#include "vst3/abi/base.h"

// Lays out, byte for byte, the tables and records through which a host lists a plug-in's classes
// and creates instances of them. The host counts the classes, reads a record for each index into
// memory it supplies, then passes a class id and an interface id to createInstance. Each newer
// table starts with the older one whole, so one object can serve callers of all three versions.
inline constexpr int32_t kManyInstances = 0x7FFFFFFF;
inline constexpr int32_t kFactoryFlagUnicode = 16;
inline constexpr uint32_t kClassFlagDistributable = 1;

struct PFactoryInfo {
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};

struct PClassInfo {
    TUID cid;
    // Takes kManyInstances when the number of instances is not limited.
    int32_t cardinality;
    char category[32];
    char name[64];
};

struct PClassInfo2 {
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Only name, vendor, version and sdkVersion widen to TChar; category and subCategories stay char.
// The 64-unit name takes 128 bytes, which moves classFlags from 116 to 180.
struct PClassInfoW {
    TUID cid;
    int32_t cardinality;
    char category[32];
    TChar name[64];
    uint32_t classFlags;
    char subCategories[128];
    TChar vendor[64];
    TChar version[64];
    TChar sdkVersion[64];
};

static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, email) == 320 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
              offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
              offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
              offsetof(PClassInfoW, sdkVersion) == 568);

// IPluginFactory
struct IPluginFactoryVtbl {
    FUnknownVtbl unknown;
    // [any]
    tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
    // [any]
    int32_t (*countClasses)(void* self);
    // [any]
    tresult (*getClassInfo)(void* self, int32_t index, PClassInfo* info);
    // [control]
    tresult (*createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
};
inline constexpr StoredUid Steinberg_IPluginFactory_iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

// IPluginFactory2
struct IPluginFactory2Vtbl {
    // Must stay first: slots 0 to 6 then match IPluginFactory, and getClassInfo2 lands in slot 7.
    IPluginFactoryVtbl factory;
    // [any]
    tresult (*getClassInfo2)(void* self, int32_t index, PClassInfo2* info);
};
inline constexpr StoredUid Steinberg_IPluginFactory2_iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

// IPluginFactory3
struct IPluginFactory3Vtbl {
    IPluginFactory2Vtbl factory2;
    // [any]
    tresult (*getClassInfoUnicode)(void* self, int32_t index, PClassInfoW* info);
    // [any]
    tresult (*setHostContext)(void* self, FUnknown* context);
};
struct IPluginFactory3 {
    const IPluginFactory3Vtbl* lpVtbl;
};
inline constexpr StoredUid Steinberg_IPluginFactory3_iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

// Three FUnknown entries, four from the first version, one from the second and two here make 10; a
// lost or added entry stops the build.
static_assert(sizeof(IPluginFactory3Vtbl) == 10 * sizeof(void*));
