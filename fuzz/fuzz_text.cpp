// Fuzz target: any UTF-16 text (terminated, or filling the host's 128 units
// without a terminator) into getParamValueByString and TCharToD, any double
// into getParamStringByValue. Every text the module writes must end within the
// host's 128 units, and no text is read beyond them.
#include <cmath>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_host.h"
#include "tests/support/test_support.h"

extern "C" void TCharToD(const TChar* text, double* value);

namespace {

constexpr TChar sentinel = 0xA5A5;

IEditController* controller()
{
    static IEditController* instance = createController();
    return instance;
}

ParamID pickId(FuzzedDataProvider& in) { return in.ConsumeBool() ? cutoffId : in.ConsumeIntegral<ParamID>(); }

void parse(FuzzedDataProvider& in)
{
    const ParamID id = pickId(in);
    const bool unterminated = in.ConsumeIntegralInRange(0, 7) == 0;
    const size_t units = unterminated ? 128 : in.ConsumeIntegralInRange<size_t>(0, 64);
    // Exactly the text (and its terminator) on the heap, so that a read past it is caught.
    auto text = std::make_unique<TChar[]>(unterminated ? units : units + 1);
    for (size_t i = 0; i < units; ++i)
        text[i] = in.ConsumeIntegral<TChar>() % 4 == 0 ? static_cast<TChar>(u'0' + in.ConsumeIntegralInRange(0, 9))
                                                        : in.ConsumeIntegral<TChar>();
    if (!unterminated)
        text[units] = 0;
    double parsed = NAN;
    TCharToD(text.get(), &parsed);
    FUZZ_CHECK(!std::isnan(parsed));
    ParamValue normalized = 12345.0;
    IEditController* c = controller();
    const tresult result = c->lpVtbl->getParamValueByString(c, id, text.get(), &normalized);
    // Accepted: text that starts with a number (after an optional "-") of more than 0 Hz.
    auto isDigit = [](TChar u) { return u >= u'0' && u <= u'9'; };
    const size_t start = text[0] == u'-' ? 1 : 0;
    const bool number = start < units && (isDigit(text[start]) || (text[start] == u'.' && start + 1 < units &&
                                                                   isDigit(text[start + 1])));
    FUZZ_CHECK(result == (id == cutoffId && number && parsed > 0.0 ? kResultOk : kResultFalse));
    if (result == kResultOk)
        FUZZ_CHECK(normalized == c->lpVtbl->plainParamToNormalized(c, id, parsed));
    else
        FUZZ_CHECK(normalized == 12345.0);
}

void print(FuzzedDataProvider& in)
{
    const ParamID id = pickId(in);
    double normalized = 0.0;
    const uint64_t bits = in.ConsumeIntegral<uint64_t>();
    std::memcpy(&normalized, &bits, sizeof normalized);
    // A String128 on the heap, prefilled: a write past it is caught by the
    // address checker, a missing terminator by the scan.
    auto text = std::make_unique<TChar[]>(128);
    for (int i = 0; i < 128; ++i)
        text[i] = sentinel;
    IEditController* c = controller();
    const tresult result = c->lpVtbl->getParamStringByValue(c, id, normalized, text.get());
    FUZZ_CHECK(result == (id == cutoffId ? kResultOk : kResultFalse));
    if (result != kResultOk) {
        FUZZ_CHECK(text[0] == sentinel);
        return;
    }
    int end = 0;
    while (end < 128 && text[end] != 0) {
        FUZZ_CHECK(text[end] != sentinel);
        ++end;
    }
    FUZZ_CHECK(end < 128);
    // The text parses back close to the plain value where the fixed form is exact.
    const double plain = c->lpVtbl->normalizedParamToPlain(c, id, normalized);
    if (std::isfinite(plain) && std::fabs(plain) < 1e9) {
        double parsed = NAN;
        TCharToD(text.get(), &parsed);
        FUZZ_CHECK(std::fabs(parsed - plain) <= 0.0101 + std::fabs(plain) * 1e-12);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step) {
        if (in.ConsumeBool())
            parse(in);
        else
            print(in);
    }
    return 0;
}
