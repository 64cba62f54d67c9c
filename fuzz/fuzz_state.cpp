// Fuzz target: state blobs of any length and content, through streams that
// may lie in every answer, into the component's setState and the
// controller's setComponentState; saves in between.
#include <bit>
#include <cmath>
#include <cstring>

#include "fuzz/fuzz_host.h"
#include "host/memory_stream.h"
#include "tests/support/test_support.h"

namespace {


// NaN fails both comparisons and is returned unchanged, so callers rule it out with acceptable
// first. Infinity becomes 20000.
float clampCutoff(float value) { return value < 20.0f ? 20.0f : value > 20000.0f ? 20000.0f : value; }

bool inRange(float value) { return value >= 20.0f && value <= 20000.0f; }

// What an honest stream with this content must make the component accept.
bool acceptable(const std::vector<uint8_t>& bytes, size_t exact)
{
    // The size test comes first, so floatFromBlob never sees fewer than 4 bytes. exact 0 accepts
    // longer blobs: 5 bytes are refused with exact 4 but pass with 0.
    return bytes.size() >= 4 && (exact == 0 || bytes.size() == exact) && !std::isnan(floatFromBlob(bytes));
}

struct Session {
    IComponent* component = createComponent();
    IEditController* controller = createController();
    // Starts at the value a new component must save before any load.
    float expectedSave = 1000.0f; // NaN: unknown after a lying stream was accepted
    ~Session()
    {
        destroyController(controller);
        destroyComponent(component);
    }

    void load(FuzzedDataProvider& in)
    {
        FuzzStream source = makeFuzzStream(in, 12);
        const tresult result = component->lpVtbl->setState(component, source.stream());
        // A refused load leaves expectedSave alone, so the next honest save proves that the
        // component kept its earlier state.
        if (source.honest) {
            FUZZ_CHECK((result == kResultOk) == acceptable(source.bytes, 4));
            if (result == kResultOk)
                expectedSave = clampCutoff(floatFromBlob(source.bytes));
        } else if (result == kResultOk) {
            expectedSave = NAN;
        }
    }

    // Loads into the controller, which accepts trailing bytes where the component wants exactly 4.
    void follow(FuzzedDataProvider& in)
    {
        FuzzStream source = makeFuzzStream(in, 12);
        const double before = controller->lpVtbl->getParamNormalized(controller, cutoffId);
        const tresult result = controller->lpVtbl->setComponentState(controller, source.stream());
        const double after = controller->lpVtbl->getParamNormalized(controller, cutoffId);
        FUZZ_CHECK(after >= 0.0 && after <= 1.0);
        if (result != kResultOk)
            FUZZ_CHECK(std::memcmp(&before, &after, sizeof after) == 0);
        if (source.honest) {
            FUZZ_CHECK((result == kResultOk) == acceptable(source.bytes, 0));
            if (result == kResultOk) {
                const double plain = clampCutoff(floatFromBlob(source.bytes));
                // Exact equality is intended: both sides must come from the same conversion of the
                // clamped cutoff.
                FUZZ_CHECK(after == controller->lpVtbl->plainParamToNormalized(controller, cutoffId, plain));
            }
        }
    }

    void save(FuzzedDataProvider& in)
    {
        FuzzStream target(&in, in.ConsumeBool(), {});
        const tresult result = component->lpVtbl->getState(component, target.stream());
        if (!target.honest)
            return;
        FUZZ_CHECK(result == kResultOk && target.bytes.size() == 4);
        const float saved = floatFromBlob(target.bytes);
        FUZZ_CHECK(inRange(saved));
        FUZZ_CHECK(std::isnan(expectedSave) || saved == expectedSave);
        // After a lying load this adopts whatever was saved, so later saves must repeat it until
        // another load succeeds.
        expectedSave = saved;
    }

    // A null stream must be refused without touching the state; expectedSave stays as it is for
    // the next save to confirm.
    void nullStreams()
    {
        FUZZ_CHECK(component->lpVtbl->setState(component, nullptr) == kResultFalse);
        FUZZ_CHECK(component->lpVtbl->getState(component, nullptr) == kResultFalse);
        FUZZ_CHECK(controller->lpVtbl->setComponentState(controller, nullptr) == kResultFalse);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Session session;
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            session.load(in);
            break;
        case 1:
            session.follow(in);
            break;
        case 2:
            session.save(in);
            break;
        default:
            session.nullStreams();
            break;
        }
    }
    return 0;
}
