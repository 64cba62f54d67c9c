// What a loaded module's factory and controller report, gathered through
// their function tables, and written as JSON: the moduleinfo.json that hosts
// read to list a bundle without loading it, and the parameter list of
// qvfx-render --info.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "tools/json_writer.h"

// PFactoryInfo flags beyond kUnicode, as moduleinfo.json names them.
inline constexpr int32_t kFactoryFlagClassesDiscardable = 1;
inline constexpr int32_t kFactoryFlagComponentNonDiscardable = 8;

struct ClassRecord {
    std::array<char, 16> cid{}; // this platform's byte order
    int32_t cardinality = 0;
    std::string category, name, vendor, version, sdkVersion, subCategories;
    uint32_t classFlags = 0;
};

struct FactoryRecord {
    std::string vendor, url, email;
    int32_t flags = 0;
    std::vector<ClassRecord> classes;
};

struct ParameterRecord {
    ParamID id = 0;
    std::string title, shortTitle, units;
    int32_t stepCount = 0;
    double defaultNormalized = 0;
    UnitID unitId = 0;
    int32_t flags = 0;
    double minPlain = 0, maxPlain = 0, defaultPlain = 0;
    std::string defaultText, minText, maxText; // as the module shows the three values
};

// Reads the factory and every class as a host does (the unicode PClassInfoW
// where the factory offers IPluginFactory3, else PClassInfo2 where it offers
// IPluginFactory2, else PClassInfo; an empty class vendor is the factory's). False with a reason when
// the factory refuses its info or a class.
bool describeFactory(IPluginFactory3* factory, FactoryRecord& out, std::string& error);

// Every parameter the initialized controller describes.
bool describeParameters(IEditController* controller, std::vector<ParameterRecord>& out, std::string& error);

// The four 32-bit words of an identifier in this platform's byte order, as 32
// upper-case hex digits: the same text on every platform.
std::string uidText(const char* bytes);

// The members of moduleinfo.json into an object the caller has opened.
void writeModuleInfoMembers(JsonWriter& json, const std::string& moduleName, const FactoryRecord& factory);
void writeParameters(JsonWriter& json, const std::vector<ParameterRecord>& parameters);

std::string moduleInfoJson(const std::string& moduleName, const FactoryRecord& factory);

// UTF-16 text, up to its terminator or the field's end, as UTF-8.
std::string utf8FromUtf16(const TChar* text, size_t capacity);
