/*
 * Implements a stream over a byte vector that answers truthfully or as the fuzzer dictates, and
 * creates and destroys the module's two objects through its factory. The stream functions get an
 * untyped pointer, turn it back into the FuzzStream and draw their lies from the same provider as
 * the rest of the harness. What they copy is bounded by the real data; only the reported numbers
 * and results may be false. Objects are created, initialized, used, terminated and released in
 * that order, and a failure at either end aborts.
 */
#include "fuzz/fuzz_host.h"
#include "host/static_unknown.h"

#include <algorithm>
#include <cstring>

namespace {

FuzzStream* self(void* s) { return static_cast<FuzzStream*>(s); }

// The count a dishonest stream reports: the true one, or anything.
int32_t reportedCount(FuzzStream* s, int32_t real)
{
    // An honest stream returns before drawing, so it uses up no fuzz input.
    if (s->honest || s->in->ConsumeBool())
        return real;
    return s->in->ConsumeIntegral<int32_t>();
}

tresult streamRead(void* p, void* buffer, int32_t numBytes, int32_t* numBytesRead)
{
    FuzzStream* s = self(p);
    // A seek may have gone past the end: with 6 bytes and position 10 the difference is -4, raised
    // to 0. That also keeps the clamp's bounds in order, and a negative request copies nothing.
    const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(s->bytes.size()) - s->position);
    const int64_t count = std::clamp<int64_t>(numBytes, 0, available);
    if (count > 0)
        std::memcpy(buffer, s->bytes.data() + s->position, static_cast<size_t>(count));
    // Moves by what was really copied, whatever count is reported below.
    s->position += count;
    if (numBytesRead != nullptr)
        *numBytesRead = reportedCount(s, static_cast<int32_t>(count));
    // Drawn independently of the copy, so a read that delivered its bytes may still report
    // failure.
    return s->honest ? kResultOk : pickResult(*s->in);
}

tresult streamWrite(void* p, void* buffer, int32_t numBytes, int32_t* numBytesWritten)
{
    FuzzStream* s = self(p);
    int32_t count = std::max(numBytes, 0);
    // A dishonest stream may take only 0 to 8 of the bytes offered, a short write.
    if (!s->honest && s->in->ConsumeBool())
        count = std::min(count, s->in->ConsumeIntegralInRange<int32_t>(0, 8));
    const auto* from = static_cast<const uint8_t*>(buffer);
    s->bytes.insert(s->bytes.end(), from, from + count);
    if (numBytesWritten != nullptr)
        *numBytesWritten = reportedCount(s, count);
    return s->honest ? kResultOk : pickResult(*s->in);
}

tresult streamSeek(void* p, int64_t pos, int32_t mode, int64_t* result)
{
    FuzzStream* s = self(p);
    const int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? s->position : static_cast<int64_t>(s->bytes.size());
    // The lower bound keeps the position from going negative: with 6 bytes, seeking -6 from the
    // end gives 0, while -7 is refused and the position stays. Unknown modes, which got the end as
    // base above, are refused too.
    if (mode >= kIBSeekSet && mode <= kIBSeekEnd && pos >= -base && pos <= INT32_MAX)
        s->position = base + pos;
    if (result != nullptr)
        *result = s->position;
    return s->honest ? kResultOk : pickResult(*s->in);
}

// A dishonest tell reports the truth, a small wrong length, or one too large
// for any heap. Lengths between 2 GiB and 1 TiB can be allocated and cost the
// address checker seconds each, so they are left to the unit tests.
int64_t reportedLength(FuzzStream* s)
{
    static constexpr int64_t extremes[] = {INT64_MIN, -1, int64_t(1) << 40, (int64_t(1) << 40) + 3, INT64_MAX};
    // Half the answers are true, a quarter small (-8 to 64), a quarter extreme.
    switch (s->in->ConsumeIntegralInRange(0, 3)) {
    case 0:
        return s->in->ConsumeIntegralInRange<int64_t>(-8, 64);
    case 1:
        return s->in->PickValueInArray(extremes);
    default:
        return s->position;
    }
}

tresult streamTell(void* p, int64_t* pos)
{
    FuzzStream* s = self(p);
    if (pos != nullptr)
        *pos = s->honest ? s->position : reportedLength(s);
    return s->honest ? kResultOk : pickResult(*s->in);
}

constexpr IBStreamVtbl fuzzStreamVtbl = {
    .unknown = hostStaticUnknown,
    .read = streamRead,
    .write = streamWrite,
    .seek = streamSeek,
    .tell = streamTell,
};

// A host context the objects may store; they never call it.
FUnknown hostContext = {nullptr};

// Returns the object with one reference, which the destroy functions give back.
void* createInstance(const char* cid, const StoredUid& iid)
{
    IPluginFactory3* factory = GetPluginFactory();
    void* obj = nullptr;
    if (factory->lpVtbl->factory2.factory.createInstance(factory, cid, iid.data(), &obj) != kResultOk)
        std::abort();
    return obj;
}

} // namespace

FuzzStream::FuzzStream(FuzzedDataProvider* provider, bool isHonest, std::vector<uint8_t> content)
    : lpVtbl(&fuzzStreamVtbl), in(provider), honest(isHonest), bytes(std::move(content))
{
}

// Drawn in separate statements because the evaluation order of function arguments is unspecified.
// The content is shorter than the drawn length if the input runs out.
FuzzStream makeFuzzStream(FuzzedDataProvider& in, size_t maxBytes)
{
    const bool honest = in.ConsumeBool();
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, maxBytes);
    return FuzzStream(&in, honest, in.ConsumeBytes<uint8_t>(length));
}

// Relies on the factory listing the component class at index 0 and the controller at index 1.
IComponent* createComponent()
{
    IPluginFactory3* factory = GetPluginFactory();
    PClassInfo info{};
    if (factory->lpVtbl->factory2.factory.getClassInfo(factory, 0, &info) != kResultOk)
        std::abort();
    auto* component = static_cast<IComponent*>(createInstance(info.cid, Steinberg_Vst_IComponent_iid));
    if (component->lpVtbl->base.initialize(component, &hostContext) != kResultOk)
        std::abort();
    return component;
}

IEditController* createController()
{
    IPluginFactory3* factory = GetPluginFactory();
    PClassInfo info{};
    if (factory->lpVtbl->factory2.factory.getClassInfo(factory, 1, &info) != kResultOk)
        std::abort();
    auto* controller = static_cast<IEditController*>(createInstance(info.cid, Steinberg_Vst_IEditController_iid));
    if (controller->lpVtbl->base.initialize(controller, &hostContext) != kResultOk)
        std::abort();
    return controller;
}

void destroyComponent(IComponent* component)
{
    component->lpVtbl->base.terminate(component);
    // This must be the last reference: a count other than 0 means that something still holds the
    // object, a leak.
    if (component->lpVtbl->base.unknown.release(component) != 0)
        std::abort();
}

void destroyController(IEditController* controller)
{
    controller->lpVtbl->base.terminate(controller);
    if (controller->lpVtbl->base.unknown.release(controller) != 0)
        std::abort();
}
