// The plug-in factory: a static object with no mutable state. Every operation
// may run on any thread, also concurrently; only createInstance touches the heap.
#include <cstdlib>
#include <cstring>
#include <new>

#include "shared/plugin_description.h"
#include "vst3/abi/factory.h"
#include "vst3/controller.h"
#include "vst3/ids.h"
#include "vst3/plugin.h"
#include "vst3/vst3_export.h"

namespace {

// The module's identity, each fact written once: the controller's name is
// the product's with " Controller", and the UTF-16 tables are made from the
// narrow texts.
constexpr char controllerSuffix[] = " Controller";
constexpr const char* classVersion = vst3ClassVersion;
// Two SDK version texts, on purpose: the narrow one is the form hosts have
// long read from PClassInfo2 ("VST VST 3.7.12 | ..."), the UTF-16 one the
// plain version. Neither is a typo to mend.
constexpr const char* classSdkVersion = "VST VST 3.7.12 | Varsk";
constexpr char sdkVersionW[] = "VST 3.7.12";

constexpr const char* factoryVendor = productVendor;
constexpr const char* factoryUrl = productUrl;
constexpr const char* factoryEmail = productEmail;

// A String64-sized field, zero-filled after the text.
template <typename Unit>
struct FieldText {
    Unit units[64];
};
using NarrowText = FieldText<char>;
using WideText = FieldText<TChar>;

// The texts one after the other in one field; ASCII, as every text here is.
template <typename Unit>
constexpr FieldText<Unit> fieldText(const char* first, const char* second = "")
{
    FieldText<Unit> field{};
    int at = 0;
    for (const char* text : {first, second})
        for (; *text != 0; ++text)
            field.units[at++] = static_cast<Unit>(*text);
    return field;
}

constexpr NarrowText controllerName = fieldText<char>(productName, controllerSuffix);
constexpr WideText dataProductNameW = fieldText<TChar>(productName);
constexpr WideText dataVST3ControllerNameW = fieldText<TChar>(productName, controllerSuffix);
constexpr WideText dataProductVersionW = fieldText<TChar>(vst3ClassVersion);
constexpr WideText dataVST3SDKVersionW = fieldText<TChar>(sdkVersionW);

struct ClassDescription {
    const StoredUid* cid;
    const char* category;
    const char* name;
    const WideText* nameW;
    uint32_t classFlags;
    const char* subCategories;
};

constexpr int32_t classCount = 2;
constexpr ClassDescription classes[classCount] = {
    {&dataPluginCID, "Audio Module Class", productName, &dataProductNameW, kClassFlagDistributable, "Fx|Filter"},
    {&dataControllerCID, "Component Controller Class", controllerName.units, &dataVST3ControllerNameW, 0, ""},
};

// Writes the text and its terminator; the caller's bytes after it stay as they were.
void copyText(char* field, const char* text) { std::memcpy(field, text, std::strlen(text) + 1); }

void copyWide(TChar* field, const WideText& text) { std::memcpy(field, text.units, sizeof text.units); }

const ClassDescription* classAt(int32_t index) { return index >= 0 && index < classCount ? &classes[index] : nullptr; }

template <typename Info>
void fillClassInfoCommon(Info* info, const ClassDescription& cls)
{
    std::memcpy(info->cid, cls.cid->data(), cls.cid->size());
    info->cardinality = kManyInstances;
    copyText(info->category, cls.category);
}

template <typename Info>
void fillClassInfoExtra(Info* info, const ClassDescription& cls)
{
    info->classFlags = cls.classFlags;
    copyText(info->subCategories, cls.subCategories);
}

tresult factoryQueryInterface(void* self, const TUID iid, void** obj)
{
    if (iid == nullptr || obj == nullptr)
        return kInvalidArgument;
    const bool offered = uidEquals(iid, Steinberg_FUnknown_iid) || uidEquals(iid, Steinberg_IPluginFactory_iid) ||
                         uidEquals(iid, Steinberg_IPluginFactory2_iid) ||
                         uidEquals(iid, Steinberg_IPluginFactory3_iid);
    *obj = offered ? self : nullptr;
    return offered ? kResultOk : kNoInterface;
}

// The factory is never freed: references change nothing.
uint32_t factoryAddRef(void*) { return 1; }
uint32_t factoryRelease(void*) { return 1; }

tresult factoryGetFactoryInfo(void*, PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    copyText(info->vendor, factoryVendor);
    copyText(info->url, factoryUrl);
    copyText(info->email, factoryEmail);
    info->flags = kFactoryFlagUnicode;
    return kResultOk;
}

int32_t factoryCountClasses(void*) { return classCount; }

tresult factoryGetClassInfo(void*, int32_t index, PClassInfo* info)
{
    const ClassDescription* cls = classAt(index);
    if (cls == nullptr || info == nullptr)
        return kInvalidArgument;
    fillClassInfoCommon(info, *cls);
    copyText(info->name, cls->name);
    return kResultOk;
}

tresult factoryGetClassInfo2(void*, int32_t index, PClassInfo2* info)
{
    const ClassDescription* cls = classAt(index);
    if (cls == nullptr || info == nullptr)
        return kInvalidArgument;
    fillClassInfoCommon(info, *cls);
    copyText(info->name, cls->name);
    fillClassInfoExtra(info, *cls);
    copyText(info->vendor, "");
    copyText(info->version, classVersion);
    copyText(info->sdkVersion, classSdkVersion);
    return kResultOk;
}

tresult factoryGetClassInfoUnicode(void*, int32_t index, PClassInfoW* info)
{
    const ClassDescription* cls = classAt(index);
    if (cls == nullptr || info == nullptr)
        return kInvalidArgument;
    fillClassInfoCommon(info, *cls);
    copyWide(info->name, *cls->nameW);
    fillClassInfoExtra(info, *cls);
    info->vendor[0] = 0;
    copyWide(info->version, dataProductVersionW);
    copyWide(info->sdkVersion, dataVST3SDKVersionW);
    return kResultOk;
}

// Both classes are created the same way: the record cleared, its count set
// to the caller's one reference, then given its tables and the values
// initialize gives, so that a host calling anything before initialize meets
// defaults, never the heap's leftovers.
template <typename Record, size_t N>
tresult createRecord(const InterfaceEntry (&interfaces)[N], void (*start)(Record*), const char* iid, void** obj)
{
    const int slot = interfaceSlot(interfaces, iid, true);
    if (slot < 0)
        return kNoInterface;
    void* memory = std::malloc(sizeof(Record));
    if (memory == nullptr)
        return kOutOfMemory;
    auto* record = new (memory) Record{};
    record->refCount.store(1, std::memory_order_relaxed);
    start(record);
    *obj = reinterpret_cast<void**>(record) + slot;
    return kResultOk;
}

void startPlugin(Plugin* plugin)
{
    plugin->vtblIComponent = &pluginVtblIComponent;
    plugin->vtblIAudioProcessor = &pluginVtblIAudioProcessor;
    plugin->vtblIProcessContextRequirements = &pluginVtblIProcessContextRequirements;
    pluginSetDefaults(plugin);
}

void startController(Controller* controller)
{
    controller->vtblIEditController = &controllerVtblIEditController;
    controller->vtblIMidiMapping = &controllerVtblIMidiMapping;
    controllerSetDefaults(controller);
}

// The new object's one reference belongs to the caller; it frees itself at its last release.
tresult factoryCreateInstance(void*, FIDString cid, FIDString iid, void** obj)
{
    if (cid == nullptr || iid == nullptr || obj == nullptr)
        return kInvalidArgument;
    if (uidEquals(cid, dataPluginCID))
        return createRecord(pluginInterfaces, startPlugin, iid, obj);
    if (uidEquals(cid, dataControllerCID))
        return createRecord(controllerInterfaces, startController, iid, obj);
    *obj = nullptr;
    return kNoInterface;
}

// The context is neither kept nor used.
tresult factorySetHostContext(void*, FUnknown*) { return kNotImplemented; }

constexpr IPluginFactory3Vtbl factoryVtbl = {
    .factory2 = {.factory = {.unknown = {factoryQueryInterface, factoryAddRef, factoryRelease},
                             .getFactoryInfo = factoryGetFactoryInfo,
                             .countClasses = factoryCountClasses,
                             .getClassInfo = factoryGetClassInfo,
                             .createInstance = factoryCreateInstance},
                 .getClassInfo2 = factoryGetClassInfo2},
    .getClassInfoUnicode = factoryGetClassInfoUnicode,
    .setHostContext = factorySetHostContext,
};

IPluginFactory3 factory = {&factoryVtbl};

} // namespace

extern "C" VST3_EXPORT IPluginFactory3* GetPluginFactory() { return &factory; }
