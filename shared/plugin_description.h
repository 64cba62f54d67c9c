// The plug-in, described once: every binding, the generators of the bundles'
// descriptions (moduleinfo.json, the LV2 .ttl files, the macOS Info.plist
// files), qvfx-render and the tests read its facts here. The parameter's
// numbers (range, mapping, default) are the engine's table
// (engine/params.h), which this names; its texts are shared/param_text.h,
// its saved form shared/state_blob.h.
#pragma once

#include <cstdint>

#include "engine/params.h"

#if !defined(QV_VERSION) || !defined(QV_VERSION_MAJOR) || !defined(QV_VERSION_MINOR) || !defined(QV_VERSION_PATCH)
#error "the build's version comes from the build (cmake/version.cmake, through the qv_shared target)"
#endif

inline constexpr char productName[] = "Quorvandel 1st-order highpass example";
inline constexpr char productVendor[] = "Velmoran";
inline constexpr char productUrl[] = "https://www.velmoran.com";
inline constexpr char productEmail[] = "support@velmoran.com";
inline constexpr char productDescription[] = "A first-order high-pass filter whose cutoff glides to every new value";

// The build's version: "1.4.0", or "1.4.0-dev" between releases.
inline constexpr char productVersion[] = QV_VERSION;
struct VersionNumber {
    uint32_t major, minor, patch;
};
inline constexpr VersionNumber productVersionNumber = {QV_VERSION_MAJOR, QV_VERSION_MINOR, QV_VERSION_PATCH};
// The version text of the VST 3 class infos, as hosts have listed it since the
// first release; every other place carries the build's.
inline constexpr char vst3ClassVersion[] = "1.3.0.1";

// What a host shows of each parameter beside its numbers; in the order of
// parameterInData.
struct ParameterDescription {
    uint32_t id; // the same in every format's table
    const char* name;
    const char* units; // of the plain value
};
inline constexpr ParameterDescription parameterDescriptions[parameterCount] = {
    {0x6a566fcd, "Cutoff", "Hz"},
};
inline constexpr const ParameterDescription& cutoffParameter = parameterDescriptions[parameterCutoff];

// The identifiers each format knows the plug-in by.
struct ClassId {
    uint32_t words[4]; // as the VST 3 SDK's uid macros take them
};
inline constexpr ClassId vst3ProcessorId = {{0x5C94DE6C, 0x3D3A4BF6, 0x8201F01C, 0xE6474478}};
inline constexpr ClassId vst3ControllerId = {{0x4836F8E1, 0x56DA4D33, 0xB3254F41, 0xBC310909}};
inline constexpr char clapPluginId[] = "com.velmoran.qvfx-hipass";
inline constexpr char lv2PluginUri[] = "https://www.velmoran.com/plugins/qvfx_hipass";
// The macOS bundles' identifier: the VST 3 bundle's; another format's adds
// its extension (".clap", ".component").
inline constexpr char macBundleIdentifier[] = "com.velmoran.qvfx_hipass";

// A four-character code as Apple's interfaces take it: the first character
// in the most significant byte.
constexpr uint32_t fourCharCode(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}
// The Audio Unit: an effect, with a subtype and a manufacturer code of our
// own (the manufacturer's with an upper-case letter, as auval asks), made by
// the factory function of this name.
inline constexpr char auTypeCode[] = "aufx";
inline constexpr char auSubtypeCode[] = "qvhp";
inline constexpr char auManufacturerCode[] = "Velm";
#define QV_AU_FACTORY_FUNCTION QvfxHipassAUFactory
#define QV_STRINGIFY_NAME(name) #name
#define QV_NAME_TEXT(name) QV_STRINGIFY_NAME(name)
inline constexpr char auFactoryName[] = QV_NAME_TEXT(QV_AU_FACTORY_FUNCTION);
// The AudioComponents version: major 16 bits, minor 8, patch 8.
inline constexpr uint32_t auVersion =
    productVersionNumber.major << 16 | productVersionNumber.minor << 8 | productVersionNumber.patch;
