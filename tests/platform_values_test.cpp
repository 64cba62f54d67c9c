// The values that differ by platform, written out literally for each one, so
// that a build with the wrong layout or codes fails even though every other
// test follows the named constants: result codes and stored identifier bytes,
// also as the loaded module answers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/processor.h"
#include "host/module_loader.h"

namespace {

#ifdef _WIN32
constexpr bool windowsBuild = true;
#else
constexpr bool windowsBuild = false;
#endif

StoredUid bytes(std::initializer_list<int> list)
{
    StoredUid uid{};
    int i = 0;
    for (int b : list)
        uid[i++] = static_cast<char>(b);
    return uid;
}

TEST(PlatformValues, ResultCodes)
{
    struct Case {
        const char* name;
        tresult value;
        int32_t posix;
        uint32_t windows;
    };
    const Case cases[] = {
        {"kResultOk", kResultOk, 0, 0},
        {"kResultTrue", kResultTrue, 0, 0},
        {"kResultFalse", kResultFalse, 1, 1},
        {"kInvalidArgument", kInvalidArgument, 2, 0x80070057},
        {"kNotImplemented", kNotImplemented, 3, 0x80004001},
        {"kOutOfMemory", kOutOfMemory, 6, 0x8007000E},
        {"kNoInterface", kNoInterface, -1, 0x80004002},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, windowsBuild ? static_cast<tresult>(c.windows) : c.posix) << c.name;
}

TEST(PlatformValues, StoredIdentifierBytes)
{
    // FUnknown is COM's IUnknown, the same bytes on every platform.
    EXPECT_EQ(Steinberg_FUnknown_iid, bytes({0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}));
    EXPECT_EQ(Steinberg_Vst_IComponent_iid,
              windowsBuild ? bytes({0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02})
                           : bytes({0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}));
}

// What the loaded module hands out and answers, against the same literals.
TEST(PlatformValues, TheLoadedModuleAnswersInThisPlatformsForm)
{
    LoadedModule module;
    ASSERT_TRUE(module.load(QV_MODULE_FILE)) << module.error();
    IPluginFactory3* factory = module.factory();
    const IPluginFactoryVtbl& ops = factory->lpVtbl->factory2.factory;

    PClassInfo info{};
    ASSERT_EQ(ops.getClassInfo(factory, 0, &info), 0);
    StoredUid cid{};
    std::copy(std::begin(info.cid), std::end(info.cid), cid.begin());
    EXPECT_EQ(cid, windowsBuild ? bytes({0x6C, 0xDE, 0x94, 0x5C, 0x3A, 0x3D, 0xF6, 0x4B, 0x82, 0x01, 0xF0, 0x1C, 0xE6,
                                         0x47, 0x44, 0x78})
                                : bytes({0x5C, 0x94, 0xDE, 0x6C, 0x3D, 0x3A, 0x4B, 0xF6, 0x82, 0x01, 0xF0, 0x1C, 0xE6,
                                         0x47, 0x44, 0x78}));

    // An unknown class: kNoInterface; an index out of range: kInvalidArgument.
    const StoredUid unknown = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    void* obj = &info;
    EXPECT_EQ(static_cast<uint32_t>(ops.createInstance(factory, unknown.data(), Steinberg_Vst_IComponent_iid.data(), &obj)),
              windowsBuild ? 0x80004002u : 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(ops.getClassInfo(factory, 2, &info)), windowsBuild ? 0x80070057u : 2u);
}

} // namespace
