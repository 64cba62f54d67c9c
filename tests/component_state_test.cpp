// The state blob and its synchronisation with the audio thread: loads and
// saves on the control side, taken over or reconciled by the next process
// call that gets the lock.
#include "tests/component_host.h"
#include "tests/refused_states.h"

#include <cmath>
#include <limits>

namespace {

const std::vector<float> input = noise(128);

// The synchronisation state, read from the record's two flags.
enum class Sync { Reconciled, Saved, Loaded, Invalid };

Sync syncState(ComponentHost& host)
{
    const Plugin& r = host.record();
    if (r.stateSynced == 1 && r.stateLoaded == 0)
        return Sync::Reconciled;
    if (r.stateSynced == 0)
        return r.stateLoaded == 0 ? Sync::Saved : Sync::Loaded;
    return Sync::Invalid;
}

class ComponentState : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.ready());
        host.activate(48000.0);
    }
    // The lock held as a save or a load holds it on the control thread: the
    // holder has cleared stateSynced, so the next try that gets it reconciles.
    void holdLock()
    {
        host.record().syncLock.store(1);
        host.record().stateSynced = 0;
    }
    void freeLock() { host.record().syncLock.store(0); }

    ComponentHost host;
    ReferenceEngine reference;
};

TEST_F(ComponentState, TheBlobIsTheCutoffAsALittleEndianFloat)
{
    ASSERT_EQ(host.loadBytes({0x00, 0x00, 0xDC, 0x43}), kResultOk); // 440.0f
    MemoryStream stream;
    ASSERT_EQ(host.component->lpVtbl->getState(host.component, stream.stream()), kResultOk);
    EXPECT_EQ(stream.bytes, (std::vector<uint8_t>{0x00, 0x00, 0xDC, 0x43}));
    EXPECT_EQ(stream.writes, 1);
}

TEST_F(ComponentState, LoadsAreClampedIntoTheRangeAndASaveRightAfterReturnsThem)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float blob, kept;
    } cases[] = {{inf, 20000.0f}, {-inf, 20.0f},    {5.0f, 20.0f},       {100000.0f, 20000.0f},
                 {440.0f, 440.0f}, {20.0f, 20.0f},  {20000.0f, 20000.0f}, {0.0f, 20.0f},
                 {-1.0f, 20.0f},   {1234.5f, 1234.5f}};
    for (const auto& k : cases) {
        ASSERT_EQ(host.load(k.blob), kResultOk) << k.blob;
        EXPECT_EQ(host.saved(), k.kept) << k.blob; // no process call in between
    }
}

TEST_F(ComponentState, RefusedLoadsChangeNothing)
{
    ASSERT_EQ(host.load(440.0f), kResultOk);
    host.run(input); // reconciled at 440
    // The component takes exactly 4 bytes; the controller reads the first 4 of more.
    std::vector<RefusedState> cases = refusedStates();
    cases.push_back({"5 bytes", {0x00, 0x40, 0x9C, 0x45, 0x00}, nullptr});
    for (const RefusedState& k : cases) {
        SCOPED_TRACE(k.name);
        MemoryStream stream(k.bytes);
        if (k.spoil != nullptr)
            k.spoil(stream);
        EXPECT_EQ(host.component->lpVtbl->setState(host.component, stream.stream()), kResultFalse);
        EXPECT_EQ(syncState(host), Sync::Reconciled);
        EXPECT_EQ(host.record().syncLock.load(), 0);
    }
    EXPECT_EQ(host.component->lpVtbl->setState(host.component, nullptr), kResultFalse);
    EXPECT_EQ(syncState(host), Sync::Reconciled);
    EXPECT_EQ(host.saved(), 440.0f);
}

TEST_F(ComponentState, AStreamIsReadFromItsStartWhereverItStands)
{
    MemoryStream stream(floatBlob(440.0f));
    stream.position = 3;
    ASSERT_EQ(host.component->lpVtbl->setState(host.component, stream.stream()), kResultOk);
    EXPECT_EQ(stream.reads, 1) << "the whole blob in one read";
    EXPECT_EQ(host.saved(), 440.0f);
}

TEST_F(ComponentState, AShortOrFailedWriteFailsTheSaveWithoutARetry)
{
    MemoryStream shortStream;
    shortStream.writeLimit = 2;
    EXPECT_EQ(host.component->lpVtbl->getState(host.component, shortStream.stream()), kResultFalse);
    EXPECT_EQ(shortStream.writes, 1);
    MemoryStream failing;
    failing.failWrite = true;
    EXPECT_EQ(host.component->lpVtbl->getState(host.component, failing.stream()), kResultFalse);
    EXPECT_EQ(failing.writes, 1);
    EXPECT_EQ(host.component->lpVtbl->getState(host.component, nullptr), kResultFalse);
    EXPECT_EQ(host.record().syncLock.load(), 0);
}

TEST_F(ComponentState, TheThreeSynchronisationStates)
{
    EXPECT_EQ(syncState(host), Sync::Reconciled);
    EXPECT_EQ(host.saved(), 1000.0f);
    EXPECT_EQ(syncState(host), Sync::Saved);
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input)));
    EXPECT_EQ(syncState(host), Sync::Reconciled);

    // A failed save still counts as a save.
    MemoryStream failing;
    failing.failWrite = true;
    host.component->lpVtbl->getState(host.component, failing.stream());
    EXPECT_EQ(syncState(host), Sync::Saved);

    ASSERT_EQ(host.load(6000.0f), kResultOk);
    EXPECT_EQ(syncState(host), Sync::Loaded);
    EXPECT_EQ(host.saved(), 6000.0f);
    EXPECT_EQ(syncState(host), Sync::Loaded) << "a save after a load leaves it loaded";
    // The next block switches to the loaded value before it is filtered.
    reference.target(6000.0f);
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input)));
    EXPECT_EQ(syncState(host), Sync::Reconciled);
}

// While sound runs, a load reaches the engine at the next block start, from
// which it glides; a load made while inactive is where the next activation starts.
TEST_F(ComponentState, ALoadWhileActiveGlidesFromTheNextBlockAndOneWhileInactiveStartsThere)
{
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input)));
    ASSERT_EQ(host.load(6000.0f), kResultOk);
    reference.target(6000.0f);
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input))) << "glides from 1000 Hz";

    ASSERT_EQ(host.setActive(0), kResultOk);
    ASSERT_EQ(host.load(20.0f), kResultOk);
    ASSERT_EQ(host.setActive(1), kResultOk);
    reference.target(20.0f);
    reference.activate(48000.0f); // settles on 20 Hz
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input))) << "starts on 20 Hz";
    EXPECT_EQ(syncState(host), Sync::Reconciled);
}

// With the lock busy, a change still reaches the engine at once (here the
// first block after activation, so it takes effect without a glide); only the
// shared copy waits for the lock.
TEST_F(ComponentState, AChangeMadeWhileALoadHoldsTheLockPlaysThenLosesToTheLoad)
{
    ASSERT_EQ(host.load(6000.0f), kResultOk);
    holdLock();
    ParameterChanges changes;
    changes.add(cutoffId, {{0, normalizedOf(300.0)}});
    reference.startAt(cutoffOf(normalizedOf(300.0)));
    EXPECT_EQ(bitsOf(host.run(input, &changes)), bitsOf(reference.run(input)));
    EXPECT_EQ(host.record().syncLock.load(), 1) << "only the holder releases";
    EXPECT_EQ(syncState(host), Sync::Loaded);
    freeLock();
    reference.target(6000.0f);
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input)));
    EXPECT_EQ(syncState(host), Sync::Reconciled);
    EXPECT_EQ(host.saved(), 6000.0f);
}

// A change taken while a save held the lock plays from its block on and
// reaches the saved value at the next block start; the same point queued
// again there is the audio thread's own value already and changes nothing.
TEST_F(ComponentState, AChangeMadeWhileASaveHoldsTheLockPlaysAndReachesTheSavedValueNextTime)
{
    for (const bool queuedAgain : {false, true}) {
        SCOPED_TRACE(queuedAgain ? "the same point queued again" : "no change queued");
        ComponentHost fresh;
        ASSERT_TRUE(fresh.ready());
        fresh.activate(48000.0);
        ReferenceEngine expected;
        ParameterChanges changes;
        changes.add(cutoffId, {{0, normalizedOf(300.0)}});
        fresh.record().syncLock.store(1);
        fresh.record().stateSynced = 0;
        expected.startAt(cutoffOf(normalizedOf(300.0)));
        EXPECT_EQ(bitsOf(fresh.run(input, &changes)), bitsOf(expected.run(input)));
        EXPECT_EQ(fresh.record().syncValues[parameterCutoff], 1000.0f) << "the shared copy waits for the lock";
        fresh.record().syncLock.store(0);
        EXPECT_EQ(bitsOf(fresh.run(input, queuedAgain ? &changes : nullptr)), bitsOf(expected.run(input)));
        EXPECT_EQ(syncState(fresh), Sync::Reconciled);
        EXPECT_EQ(fresh.saved(), cutoffOf(normalizedOf(300.0)));
    }
}

// Past the first block a change made beside a busy lock glides, as any other.
TEST_F(ComponentState, AChangeMadeBesideABusyLockLaterGlides)
{
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input)));
    holdLock();
    ParameterChanges changes;
    changes.add(cutoffId, {{0, normalizedOf(300.0)}});
    reference.target(cutoffOf(normalizedOf(300.0)));
    EXPECT_EQ(bitsOf(host.run(input, &changes)), bitsOf(reference.run(input)));
    freeLock();
    EXPECT_EQ(bitsOf(host.run(input)), bitsOf(reference.run(input)));
}

} // namespace
