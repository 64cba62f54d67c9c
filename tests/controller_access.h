// Reaches the edit controller as a host does: created by the module's factory
// and used through its function tables only.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "vst3/ids.h"
#include "tests/support/test_support.h"

extern "C" IPluginFactory3* GetPluginFactory();

inline constexpr uint64_t defaultNormalizedBits = 0x3FE21F521D3AC100; // 0.5663233347786729, the 1000 Hz default
inline const double defaultNormalized = std::bit_cast<double>(defaultNormalizedBits);

// A new controller holding its one reference, or null.
inline IEditController* createEditController()
{
    IPluginFactory3* factory = GetPluginFactory();
    void* obj = nullptr;
    if (factory->lpVtbl->factory2.factory.createInstance(factory, dataControllerCID.data(),
                                                         Steinberg_Vst_IEditController_iid.data(),
                                                         &obj) != kResultOk)
        return nullptr;
    return static_cast<IEditController*>(obj);
}

// ASCII view of terminated UTF-16 text, for readable comparisons.
inline std::string narrow(const TChar* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}
