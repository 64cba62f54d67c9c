// Host side of the fuzz targets: the module reached only through
// GetPluginFactory and its function tables, and a stream whose every answer
// (result codes, reported positions and byte counts) the fuzzer chooses.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/processor.h"

extern "C" IPluginFactory3* GetPluginFactory();

// A broken promise of the module: abort, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                      \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            std::abort();                                                                                          \
    } while (0)

// A result code a host might return: mostly success, sometimes any value.
inline tresult pickResult(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
        return kResultFalse;
    case 1:
        return kInvalidArgument;
    case 2:
        return in.ConsumeIntegral<int32_t>();
    default:
        return kResultOk;
    }
}

// An IBStream over bytes the fuzzer gave. When `honest` is false each call
// asks the fuzzer what to report: its result, the position from tell, and the
// byte counts of read and write (which may exceed what was asked for; only
// what really fits is copied).
struct FuzzStream {
    const IBStreamVtbl* lpVtbl;
    FuzzedDataProvider* in;
    bool honest;
    std::vector<uint8_t> bytes;
    int64_t position = 0;

    FuzzStream(FuzzedDataProvider* provider, bool isHonest, std::vector<uint8_t> content);
    IBStream* stream() { return reinterpret_cast<IBStream*>(this); }
};

// A stream from the fuzzer: content of up to maxBytes, honest or not.
FuzzStream makeFuzzStream(FuzzedDataProvider& in, size_t maxBytes);

// Both objects, created and initialized through the factory as a host does.
IComponent* createComponent();
IEditController* createController();
void destroyComponent(IComponent* component);
void destroyController(IEditController* controller);
