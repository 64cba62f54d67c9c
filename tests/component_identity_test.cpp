// Identity and lifetime of the component: its three interface pointers lead to
// one record with one shared count, whichever pointer is asked or released.
#include "tests/component_host.h"

#include <thread>
#include <utility>
#include <vector>

#include "vst3/abi/controller.h"

namespace {

FUnknown* unknownOf(void* p) { return static_cast<FUnknown*>(p); }

// The three interface pointers of a new component, from one reference.
struct Pointers {
    char* record;
    void* byInterface[3]; // IComponent, IAudioProcessor, IProcessContextRequirements
};

Pointers threePointers()
{
    void* component = createComponent(Steinberg_Vst_IComponent_iid);
    Pointers p{static_cast<char*>(component), {component, nullptr, nullptr}};
    p.byInterface[1] = p.record + sizeof(void*);
    p.byInterface[2] = p.record + 2 * sizeof(void*);
    return p;
}

TEST(ComponentIdentity, EveryInterfaceAnswersEveryQueryWithTheSameRecordAndOneCount)
{
    struct Case {
        const char* name;
        const StoredUid* iid;
        int slot; // which table pointer of the record comes back
    };
    const Case cases[] = {
        {"FUnknown", &Steinberg_FUnknown_iid, 0},
        {"IPluginBase", &Steinberg_IPluginBase_iid, 0},
        {"IComponent", &Steinberg_Vst_IComponent_iid, 0},
        {"IAudioProcessor", &Steinberg_Vst_IAudioProcessor_iid, 1},
        {"IProcessContextRequirements", &Steinberg_Vst_IProcessContextRequirements_iid, 2},
    };
    Pointers p = threePointers();
    ASSERT_NE(p.record, nullptr);
    uint32_t count = 1;
    for (int asked = 0; asked < 3; ++asked) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " through interface " << asked);
            void* obj = nullptr;
            FUnknown* through = unknownOf(p.byInterface[asked]);
            ASSERT_EQ(through->lpVtbl->queryInterface(through, c.iid->data(), &obj), kResultOk);
            EXPECT_EQ(obj, p.byInterface[c.slot]);
            ++count;
            // The count is the record's: every pointer reports the same one.
            for (void* other : p.byInterface)
                EXPECT_EQ(refCountOf(other), count);
        }
    }
    // Each pointer's release lowers the one shared count.
    for (int released = 0; released < 3; ++released) {
        FUnknown* through = unknownOf(p.byInterface[released]);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(through->lpVtbl->release(through), --count);
    }
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(refCountOf(p.byInterface[1]), 1u);
    // The last release frees the record although terminate was never called.
    EXPECT_EQ(unknownOf(p.byInterface[2])->lpVtbl->release(p.byInterface[2]), 0u);
}

TEST(ComponentIdentity, InterfacesItDoesNotOfferGiveNoInterfaceANullResultAndAnUnchangedCount)
{
    const StoredUid otherByteOrder = [] {
        // IComponent's bytes with the other platform's order of the first two words.
        StoredUid uid = Steinberg_Vst_IComponent_iid;
        std::swap(uid[0], uid[3]);
        std::swap(uid[1], uid[2]);
        std::swap(uid[4], uid[5]);
        std::swap(uid[6], uid[7]);
        return uid;
    }();
    const StoredUid* refused[] = {&Steinberg_Vst_IEditController_iid, &Steinberg_IPluginFactory3_iid,
                                  &Steinberg_Vst_IConnectionPoint_iid, &Steinberg_Vst_IMidiMapping_iid,
                                  &Steinberg_IBStream_iid,            &otherByteOrder};
    Pointers p = threePointers();
    ASSERT_NE(p.record, nullptr);
    for (void* through : p.byInterface) {
        for (const StoredUid* iid : refused) {
            void* obj = &obj; // anything but null
            FUnknown* u = unknownOf(through);
            EXPECT_EQ(u->lpVtbl->queryInterface(u, iid->data(), &obj), kNoInterface);
            EXPECT_EQ(obj, nullptr);
            EXPECT_EQ(refCountOf(through), 1u);
        }
    }
    EXPECT_EQ(unknownOf(p.record)->lpVtbl->release(p.record), 0u);
}

TEST(ComponentIdentity, QueryWithoutAResultPointerIsAnInvalidArgument)
{
    Pointers p = threePointers();
    ASSERT_NE(p.record, nullptr);
    for (void* through : p.byInterface) {
        FUnknown* u = unknownOf(through);
        EXPECT_EQ(u->lpVtbl->queryInterface(u, Steinberg_Vst_IComponent_iid.data(), nullptr), kInvalidArgument);
        EXPECT_EQ(refCountOf(through), 1u);
    }
    EXPECT_EQ(unknownOf(p.record)->lpVtbl->release(p.record), 0u);
}

TEST(ComponentIdentity, AComponentCreatedForIAudioProcessorIsTheSameKindOfRecord)
{
    void* processor = createComponent(Steinberg_Vst_IAudioProcessor_iid);
    ASSERT_NE(processor, nullptr);
    void* component = nullptr;
    FUnknown* u = unknownOf(processor);
    ASSERT_EQ(u->lpVtbl->queryInterface(u, Steinberg_Vst_IComponent_iid.data(), &component), kResultOk);
    EXPECT_EQ(static_cast<char*>(processor) - static_cast<char*>(component), static_cast<ptrdiff_t>(sizeof(void*)));
    EXPECT_EQ(unknownOf(component)->lpVtbl->release(component), 1u);
    EXPECT_EQ(u->lpVtbl->release(processor), 0u);
}

// A host may take and drop references on any thread: the count stays exact
// (and the threaded-test build sees no race in it).
TEST(ComponentIdentity, ReferencesTakenOnSeveralThreadsAtOnceCountExactly)
{
    Pointers p = threePointers();
    ASSERT_NE(p.record, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&p, t] {
            FUnknown* through = unknownOf(p.byInterface[t % 3]);
            for (int i = 0; i < 20000; ++i) {
                through->lpVtbl->addRef(through);
                through->lpVtbl->release(through);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(refCountOf(p.record), 1u);
    EXPECT_EQ(unknownOf(p.record)->lpVtbl->release(unknownOf(p.record)), 0u);
}

} // namespace
