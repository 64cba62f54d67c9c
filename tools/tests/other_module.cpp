// A loadable VST 3 module that is not qvfx_hipass: its factory offers one
// audio effect class under an identifier of its own. qvfx-render must turn
// its bundle away.
#include <cstring>

#include "vst3/abi/factory.h"

namespace {

constexpr StoredUid otherCid = makeUid(0x11111111, 0x22222222, 0x33333333, 0x44444444);

// Every interface asked for is answered with the same object; the table below begins with the
// tables of the older factory interfaces.
tresult query(void* self, const TUID, void** obj)
{
    *obj = self;
    return kResultOk;
}
// Serves as both counting calls. The factory is a static object, so nothing is counted or freed.
uint32_t ref(void*) { return 1; }

tresult factoryInfo(void*, PFactoryInfo* info)
{
    std::memset(info, 0, sizeof *info);
    std::strcpy(info->vendor, "Someone else");
    info->flags = kFactoryFlagUnicode;
    return kResultOk;
}
int32_t classCount(void*) { return 1; }

// A template, because the three class descriptions share these field names but are different
// structs.
template <typename Info>
tresult fillInfo(int32_t index, Info* info)
{
    if (index != 0)
        return kInvalidArgument;
    // Fields not set below then read as zero or as empty strings.
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->cid, otherCid.data(), 16);
    info->cardinality = kManyInstances;
    std::strcpy(info->category, "Audio Module Class");
    return kResultOk;
}
tresult classInfo(void*, int32_t index, PClassInfo* info)
{
    // For an index other than 0 fillInfo has written nothing, and the name is left alone too.
    if (fillInfo(index, info) == kResultOk)
        std::strcpy(info->name, "Another effect");
    return index == 0 ? kResultOk : kInvalidArgument;
}
tresult classInfo2(void*, int32_t index, PClassInfo2* info)
{
    if (fillInfo(index, info) == kResultOk)
        std::strcpy(info->name, "Another effect");
    return index == 0 ? kResultOk : kInvalidArgument;
}
// The name stays empty in this form.
tresult classInfoW(void*, int32_t index, PClassInfoW* info) { return fillInfo(index, info); }
// No instance can be made; the pointer is cleared so the caller does not find an old value in it.
tresult create(void*, FIDString, FIDString, void** obj)
{
    *obj = nullptr;
    return kNoInterface;
}
tresult hostContext(void*, FUnknown*) { return kNotImplemented; }

constexpr IPluginFactory3Vtbl vtbl = {
    .factory2 = {.factory = {.unknown = {query, ref, ref},
                             .getFactoryInfo = factoryInfo,
                             .countClasses = classCount,
                             .getClassInfo = classInfo,
                             .createInstance = create},
                 .getClassInfo2 = classInfo2},
    .getClassInfoUnicode = classInfoW,
    .setHostContext = hostContext,
};
IPluginFactory3 factory = {&vtbl};

} // namespace

// Default visibility exports the three entry points by name even where the build hides symbols.
extern "C" __attribute__((visibility("default"))) IPluginFactory3* GetPluginFactory() { return &factory; }
extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
extern "C" __attribute__((visibility("default"))) bool ModuleExit() { return true; }
