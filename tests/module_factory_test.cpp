// The factory of the built module, loaded from its bundle as a host loads it
// and reached only through GetPluginFactory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/processor.h"
#include "tests/heap_watch.h"
#include "host/module_loader.h"
#include "shared/plugin_description.h"

namespace {

using Uid = std::array<char, 16>;

// Identifier bytes from the four published words: one word after another,
// most significant byte first, or (com) the COM GUID layout, whose first word
// and the two halves of the second are stored least significant byte first.
Uid uidFromWords(const std::array<uint32_t, 4>& w, bool com)
{
    Uid uid{};
    // Writes the low `bytes` bytes of `value` from position `at`. With lowFirst the shift climbs
    // 0, 8, ...; otherwise it falls to 0, so put(4, 0x3D3A, 2, true) stores 3A 3D and the same
    // call with false stores 3D 3A.
    auto put = [&uid](int at, uint32_t value, int bytes, bool lowFirst) {
        for (int i = 0; i < bytes; ++i)
            uid[at + i] = static_cast<char>(value >> (8 * (lowFirst ? i : bytes - 1 - i)));
    };
    if (com) {
        put(0, w[0], 4, true);
        // The second word is two 16-bit halves, each reversed on its own: 0x3D3A4BF6 becomes 3A 3D
        // F6 4B, not F6 4B 3A 3D.
        put(4, w[1] >> 16, 2, true);
        put(6, w[1] & 0xffff, 2, true);
    } else {
        put(0, w[0], 4, false);
        put(4, w[1], 4, false);
    }
    // The last eight bytes are the same in both layouts, so two forms of one identifier can differ
    // only in the first eight.
    put(8, w[2], 4, false);
    put(12, w[3], 4, false);
    return uid;
}

// Takes ints because a braced constant such as 0x94 does not fit a signed char and would be
// rejected as narrowing. At most 16 values may be given, since transform does not check the end of
// uid; a shorter list leaves zeros at the end.
Uid uidFromBytes(std::initializer_list<int> bytes)
{
    Uid uid{};
    std::transform(bytes.begin(), bytes.end(), uid.begin(), [](int b) { return static_cast<char>(b); });
    return uid;
}

// What the factory must report for one class. The identifier is kept as words, not bytes, because
// its byte order depends on the platform; classUid derives the bytes. `name` and `nameW` spell the
// same text for the narrow and the UTF-16 forms.
struct ClassExpectation {
    std::array<uint32_t, 4> words;
    const char* category;
    const char* name;
    const char16_t* nameW;
    uint32_t classFlags;
    const char* subCategories;
};

// The position in this table is the class index passed to the factory, so the order of the entries
// is part of what is tested.
const ClassExpectation expectedClasses[2] = {
    {{0x5C94DE6C, 0x3D3A4BF6, 0x8201F01C, 0xE6474478}, "Audio Module Class", "Quorvandel 1st-order highpass example",
     u"Quorvandel 1st-order highpass example", 1, "Fx|Filter"},
    {{0x4836F8E1, 0x56DA4D33, 0xB3254F41, 0xBC310909}, "Component Controller Class",
     "Quorvandel 1st-order highpass example Controller", u"Quorvandel 1st-order highpass example Controller", 0, ""},
};

Uid classUid(int index) { return uidFromWords(expectedClasses[index].words, vst3ComPlatform); }
// The same words in the layout this platform does not use: well-formed bytes that the factory must
// nevertheless not recognise.
Uid classUidOfOtherPlatform(int index) { return uidFromWords(expectedClasses[index].words, !vst3ComPlatform); }

// Nonzero, so that a field nobody wrote cannot pass for an empty or zeroed one. Two such bytes
// read as the UTF-16 unit 0xABAB.
constexpr unsigned char fill = 0xAB;

// A struct with every byte set to `fill` before the factory sees it, so that later checks can tell
// written bytes from untouched ones. T must be a plain struct that memset may overwrite.
template <typename T>
T prefilled()
{
    T value;
    std::memset(&value, fill, sizeof value);
    return value;
}

template <typename T>
bool stillPrefilled(const T& value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    return std::all_of(bytes, bytes + sizeof value, [](unsigned char b) { return b == fill; });
}

// The text with its terminator; the caller's bytes after it as they were.
template <size_t N>
void expectText(const char (&field)[N], const std::string& text)
{
    // The terminator needs a place too. This also keeps field[text.size()] below inside the array;
    // on failure only this helper returns, and the calling test goes on.
    ASSERT_LT(text.size(), N);
    EXPECT_EQ(std::string(field, text.size()), text);
    EXPECT_EQ(field[text.size()], '\0');
    EXPECT_TRUE(std::all_of(field + text.size() + 1, field + N, [](char b) { return static_cast<unsigned char>(b) == fill; }))
        << "the bytes after the terminator of \"" << text << "\" were written";
}

// All 64 units written: the text, then zero units.
void expectWholeWide(const TChar (&field)[64], const std::u16string& text)
{
    // Starts as zeros, so the units after the copied text are the expected padding. The text may
    // have at most 64 units.
    TChar expected[64] = {};
    std::copy(text.begin(), text.end(), expected);
    EXPECT_TRUE(std::equal(field, field + 64, expected)) << "UTF-16 field of " << text.size() << " units";
}

// Each test gets a fresh fixture and so its own load of the module. `factory` is borrowed from
// `module` and is valid only while that stays loaded. A failed load is fatal in SetUp, so the test
// body, which would use a null factory, does not run.
class LoadedFactory : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.load(QV_MODULE_FILE)) << module.error();
        factory = module.factory();
    }

    const IPluginFactory3Vtbl& vtbl() const { return *factory->lpVtbl; }
    const IPluginFactoryVtbl& base() const { return factory->lpVtbl->factory2.factory; }

    LoadedModule module;
    IPluginFactory3* factory = nullptr;
};

// Checks the helper against bytes written out by hand, since the other tests take their
// identifiers from it.
TEST(ClassIdentifierBytes, BothLayoutsFollowFromTheWords)
{
    EXPECT_EQ(uidFromWords(expectedClasses[0].words, false),
              uidFromBytes({0x5C, 0x94, 0xDE, 0x6C, 0x3D, 0x3A, 0x4B, 0xF6, 0x82, 0x01, 0xF0, 0x1C, 0xE6, 0x47, 0x44, 0x78}));
    EXPECT_EQ(uidFromWords(expectedClasses[0].words, true),
              uidFromBytes({0x6C, 0xDE, 0x94, 0x5C, 0x3A, 0x3D, 0xF6, 0x4B, 0x82, 0x01, 0xF0, 0x1C, 0xE6, 0x47, 0x44, 0x78}));
    EXPECT_EQ(uidFromWords(expectedClasses[1].words, false),
              uidFromBytes({0x48, 0x36, 0xF8, 0xE1, 0x56, 0xDA, 0x4D, 0x33, 0xB3, 0x25, 0x4F, 0x41, 0xBC, 0x31, 0x09, 0x09}));
    EXPECT_EQ(uidFromWords(expectedClasses[1].words, true),
              uidFromBytes({0xE1, 0xF8, 0x36, 0x48, 0xDA, 0x56, 0x33, 0x4D, 0xB3, 0x25, 0x4F, 0x41, 0xBC, 0x31, 0x09, 0x09}));
}

TEST_F(LoadedFactory, FactoryInfo)
{
    auto info = prefilled<PFactoryInfo>();
    ASSERT_EQ(base().getFactoryInfo(factory, &info), kResultOk);
    expectText(info.vendor, "Velmoran");
    // strnlen stops at the field's end if there is no terminator. The string then has the field's
    // full size and expectText fails on its length check.
    const std::string url(info.url, strnlen(info.url, sizeof info.url));
    const std::string email(info.email, strnlen(info.email, sizeof info.email));
    EXPECT_NE(url.find("://"), std::string::npos) << url;
    EXPECT_NE(email.find('@'), std::string::npos) << email;
    // The text is compared with itself here; what this call really tests is the terminator and the
    // untouched bytes after it.
    expectText(info.url, url);
    expectText(info.email, email);
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(base().countClasses(factory), 2);
}

// The same class must read alike through all three structs, but their text rules differ: char
// fields are written up to the terminator only, while the UTF-16 name, version and sdkVersion are
// filled to the last unit.
TEST_F(LoadedFactory, ClassInfoInAllThreeForms)
{
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const ClassExpectation& want = expectedClasses[index];
        const Uid cid = classUid(index);

        auto info = prefilled<PClassInfo>();
        ASSERT_EQ(base().getClassInfo(factory, index, &info), kResultOk);
        EXPECT_EQ(std::memcmp(info.cid, cid.data(), 16), 0);
        EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
        expectText(info.category, want.category);
        expectText(info.name, want.name);

        auto info2 = prefilled<PClassInfo2>();
        ASSERT_EQ(vtbl().factory2.getClassInfo2(factory, index, &info2), kResultOk);
        EXPECT_EQ(std::memcmp(info2.cid, cid.data(), 16), 0);
        EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
        expectText(info2.category, want.category);
        expectText(info2.name, want.name);
        EXPECT_EQ(info2.classFlags, want.classFlags);
        expectText(info2.subCategories, want.subCategories);
        expectText(info2.vendor, "");
        expectText(info2.version, vst3ClassVersion);
        expectText(info2.sdkVersion, "VST VST 3.7.12 | Varsk");

        auto infoW = prefilled<PClassInfoW>();
        ASSERT_EQ(vtbl().getClassInfoUnicode(factory, index, &infoW), kResultOk);
        EXPECT_EQ(std::memcmp(infoW.cid, cid.data(), 16), 0);
        EXPECT_EQ(infoW.cardinality, 0x7FFFFFFF);
        expectText(infoW.category, want.category);
        expectWholeWide(infoW.name, want.nameW);
        EXPECT_EQ(infoW.classFlags, want.classFlags);
        expectText(infoW.subCategories, want.subCategories);
        // Not expectWholeWide: the vendor is the one UTF-16 field whose remaining 63 units must
        // keep the prefill.
        EXPECT_EQ(infoW.vendor[0], 0);
        EXPECT_TRUE(std::all_of(infoW.vendor + 1, infoW.vendor + 64, [](TChar u) { return u == 0xABAB; }))
            << "only the terminator of the empty vendor is written";
        // Widens the version char by char, which is enough for ASCII text.
        expectWholeWide(infoW.version, std::u16string(vst3ClassVersion, vst3ClassVersion + std::strlen(vst3ClassVersion)));
        expectWholeWide(infoW.sdkVersion, u"VST 3.7.12");
    }
}

TEST_F(LoadedFactory, ClassIndexOutOfRangeIsRefusedAndWritesNothing)
{
    // 2 is the first index past the two classes; -1 would slip through a check of the upper bound
    // alone.
    for (int32_t index : {2, -1}) {
        SCOPED_TRACE(index);
        auto info = prefilled<PClassInfo>();
        EXPECT_EQ(base().getClassInfo(factory, index, &info), kInvalidArgument);
        EXPECT_TRUE(stillPrefilled(info));
        auto info2 = prefilled<PClassInfo2>();
        EXPECT_EQ(vtbl().factory2.getClassInfo2(factory, index, &info2), kInvalidArgument);
        EXPECT_TRUE(stillPrefilled(info2));
        auto infoW = prefilled<PClassInfoW>();
        EXPECT_EQ(vtbl().getClassInfoUnicode(factory, index, &infoW), kInvalidArgument);
        EXPECT_TRUE(stillPrefilled(infoW));
    }
}

// A marker that is compared but never dereferenced. Being non-null, it separates a result pointer
// left alone from one set to null, and the tests below expect each in different cases.
void* const untouched = reinterpret_cast<void*>(0x5A5A5A5A);

// A known class with an interface it hands out at creation (slot: the
// position of that interface's table pointer in the new record) or not (-1).
struct CreateCase {
    const char* label;
    int classIndex;
    const StoredUid& iid;
    int slot;
};

const CreateCase createCases[] = {
    {"component FUnknown", 0, Steinberg_FUnknown_iid, 0},
    {"component IPluginBase", 0, Steinberg_IPluginBase_iid, 0},
    {"component IComponent", 0, Steinberg_Vst_IComponent_iid, 0},
    {"component IAudioProcessor", 0, Steinberg_Vst_IAudioProcessor_iid, 1},
    {"component IProcessContextRequirements", 0, Steinberg_Vst_IProcessContextRequirements_iid, 2},
    {"component IEditController", 0, Steinberg_Vst_IEditController_iid, -1},
    {"component IMidiMapping", 0, Steinberg_Vst_IMidiMapping_iid, -1},
    {"component IConnectionPoint", 0, Steinberg_Vst_IConnectionPoint_iid, -1},
    {"component IPluginFactory3", 0, Steinberg_IPluginFactory3_iid, -1},
    {"controller FUnknown", 1, Steinberg_FUnknown_iid, 0},
    {"controller IPluginBase", 1, Steinberg_IPluginBase_iid, 0},
    {"controller IEditController", 1, Steinberg_Vst_IEditController_iid, 0},
    {"controller IMidiMapping", 1, Steinberg_Vst_IMidiMapping_iid, -1},
    {"controller IEditController2", 1, Steinberg_Vst_IEditController2_iid, -1},
    {"controller IComponent", 1, Steinberg_Vst_IComponent_iid, -1},
    {"controller IAudioProcessor", 1, Steinberg_Vst_IAudioProcessor_iid, -1},
};

// Works for any interface pointer, since each one points to a table pointer whose table starts
// with the FUnknown calls.
tresult query(void* object, const StoredUid& iid, void** result)
{
    return static_cast<FUnknown*>(object)->lpVtbl->queryInterface(object, iid.data(), result);
}

uint32_t release(void* object) { return static_cast<FUnknown*>(object)->lpVtbl->release(object); }

// Walks one object through its whole life per case: create, check identity, count references,
// destroy. A refused interface on a known class must leave `obj` as it was.
TEST_F(LoadedFactory, CreateInstanceMatrix)
{
    for (const CreateCase& c : createCases) {
        SCOPED_TRACE(c.label);
        const Uid cid = classUid(c.classIndex);
        void* obj = untouched;
        // Without the allocation hook the count stays 0, so the equality checks hold trivially;
        // only the blocks + 1 check needs available().
        const long long blocks = heapWatch::outstandingBlocks();
        const tresult result = base().createInstance(factory, cid.data(), c.iid.data(), &obj);
        if (c.slot < 0) {
            EXPECT_EQ(result, kNoInterface);
            EXPECT_EQ(obj, untouched);
            EXPECT_EQ(heapWatch::outstandingBlocks(), blocks) << "a refused creation allocated";
            continue;
        }
        ASSERT_EQ(result, kResultOk);
        ASSERT_NE(obj, untouched);
        if (heapWatch::available()) {
            EXPECT_EQ(heapWatch::outstandingBlocks(), blocks + 1) << "one heap record per instance";
        }
        void* record = nullptr;
        // Asking for FUnknown yields the start of the record, whichever interface was created.
        // Slot 1, the audio processor, must therefore lie one pointer further on.
        ASSERT_EQ(query(obj, Steinberg_FUnknown_iid, &record), kResultOk);
        EXPECT_EQ(obj, static_cast<void**>(record) + c.slot);
        void* again = nullptr;
        ASSERT_EQ(query(record, c.iid, &again), kResultOk);
        EXPECT_EQ(again, obj);
        // Creation gave one reference and the two queries one each, three in all, so the releases
        // count down 2, 1, 0.
        EXPECT_EQ(release(again), 2u);
        EXPECT_EQ(release(record), 1u);
        EXPECT_EQ(release(obj), 0u) << "the new object held exactly the caller's reference";
        EXPECT_EQ(heapWatch::outstandingBlocks(), blocks);
    }
}

// Unlike a known class asked for a wrong interface, an unknown class sets `obj` to null, though
// both answer kNoInterface.
TEST_F(LoadedFactory, CreateInstanceOfAnUnknownClassSetsNull)
{
    const Uid unknownClasses[] = {
        uidFromWords({0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF}, vst3ComPlatform),
        classUidOfOtherPlatform(0),
        classUidOfOtherPlatform(1),
    };
    for (const Uid& cid : unknownClasses) {
        for (const StoredUid* iid : {&Steinberg_FUnknown_iid, &Steinberg_Vst_IComponent_iid,
                                     &Steinberg_Vst_IEditController_iid}) {
            void* obj = untouched;
            const long long blocks = heapWatch::outstandingBlocks();
            EXPECT_EQ(base().createInstance(factory, cid.data(), iid->data(), &obj), kNoInterface);
            EXPECT_EQ(obj, nullptr);
            EXPECT_EQ(heapWatch::outstandingBlocks(), blocks);
        }
    }
}

TEST_F(LoadedFactory, CreateInstanceOutOfMemoryLeavesObjAndHeapAlone)
{
    if (!heapWatch::available())
        GTEST_SKIP() << "no allocation hook on this C library";
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const Uid cid = classUid(index);
        void* obj = untouched;
        const long long blocks = heapWatch::outstandingBlocks();
        // The hook counts allocations of the whole process, so it is armed right before the call
        // and disarmed right after it; otherwise an allocation by the test framework could be the
        // one that fails.
        heapWatch::failAllocation(0);
        const tresult result = base().createInstance(factory, cid.data(), Steinberg_FUnknown_iid.data(), &obj);
        heapWatch::stopFailing();
        EXPECT_EQ(result, kOutOfMemory);
        EXPECT_EQ(obj, untouched);
        EXPECT_EQ(heapWatch::outstandingBlocks(), blocks);
    }
}

TEST_F(LoadedFactory, QueryInterfaceAnswersTheFactoryInterfacesOnly)
{
    auto getFactory = reinterpret_cast<IPluginFactory3* (*)()>(module.symbol("GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    // Asking again must give the same pointer the loader got: there is one shared factory, not one
    // per call.
    ASSERT_EQ(getFactory(), factory);
    for (const StoredUid* iid : {&Steinberg_FUnknown_iid, &Steinberg_IPluginFactory_iid, &Steinberg_IPluginFactory2_iid,
                                 &Steinberg_IPluginFactory3_iid}) {
        void* obj = nullptr;
        EXPECT_EQ(query(factory, *iid, &obj), kResultOk);
        EXPECT_EQ(obj, getFactory());
    }
    // The marker shows that the factory itself writes the null on refusal.
    for (const StoredUid* iid : {&Steinberg_IPluginBase_iid, &Steinberg_Vst_IComponent_iid, &Steinberg_IBStream_iid}) {
        void* obj = untouched;
        EXPECT_EQ(query(factory, *iid, &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
}

// The factory's count is constant: addRef and release both answer 1. Each round releases once more
// than it adds, and the factory must still answer afterwards.
TEST_F(LoadedFactory, ReferencesChangeNothingAndTheHostContextIsNotTaken)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vtbl().factory2.factory.unknown.addRef(factory), 1u);
        EXPECT_EQ(vtbl().factory2.factory.unknown.release(factory), 1u);
        EXPECT_EQ(vtbl().factory2.factory.unknown.release(factory), 1u);
    }
    EXPECT_EQ(base().countClasses(factory), 2);
    FUnknown context = {nullptr}; // never called: a null table would crash any call
    EXPECT_EQ(vtbl().setHostContext(factory, &context), kNotImplemented);
    EXPECT_EQ(vtbl().setHostContext(factory, nullptr), kNotImplemented);
}

} // namespace
