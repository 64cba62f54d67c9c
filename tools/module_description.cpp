/*
 * Turns the reports of a VST 3 factory and controller into plain records, then writes those
 * records as JSON. The reading half calls through the function tables, checks the result codes of
 * the information calls and copies fixed-size text fields into UTF-8 strings, so the records need
 * neither the factory nor the controller afterwards. The writing half sees only the records and a
 * JsonWriter. A class identifier stays as raw bytes in its record and becomes text only on
 * writing. The member writers add to an object that is already open, and moduleInfoJson supplies
 * that object for a complete document.
 */
#include "tools/module_description.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// An 8-bit text field up to its terminator or the field's end.
template <size_t N>
std::string fieldText(const char (&field)[N])
{
    // A text that fills its array has no terminator, so the search must stop at N. N is deduced
    // from the array type, which keeps the bound tied to the field's declaration.
    return std::string(field, strnlen(field, N));
}

// Encodes one code point in one to four bytes. The lead byte carries the length mark and the top
// bits, and each following byte carries six more bits under 0x80. For example, 0x20AC takes the
// three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC. Surrogates are not
// checked here; utf8FromUtf16 replaces unpaired ones before it calls.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The bytes are widened to uint32_t before the shift, because an unsigned char promotes to int and
// a first byte of 0x80 or more would not fit a signed int once shifted by 24.
uint32_t bigEndianWord(const unsigned char* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }

// "Fx|Filter" as its parts; nothing for an empty text.
std::vector<std::string> splitCategories(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The text does not change in the loop, so this condition only keeps an empty text out; the
    // break after the last part ends the loop. With "Fx|Filter" the first bar is at 2, which gives
    // "Fx" and start 3; the next search finds no bar and takes "Filter" to the end. Adjacent bars
    // give an empty part.
    while (!text.empty()) {
        const size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return parts;
}

// The fields every class information record has.
template <typename Info>
void fillCommon(ClassRecord& record, const Info& c)
{
    // The bytes are copied unchanged, in the platform's order, which is the order uidText expects.
    std::memcpy(record.cid.data(), c.cid, 16);
    record.cardinality = c.cardinality;
    record.category = fieldText(c.category);
}

// The fields IPluginFactory2's and IPluginFactory3's records add, kept in 8-bit text in both.
template <typename Info>
void fillExtra(ClassRecord& record, const Info& c)
{
    // A plain PClassInfo has neither field, so a record read at level 1 keeps the defaults: flags
    // 0 and no subcategories.
    record.classFlags = c.classFlags;
    record.subCategories = fieldText(c.subCategories);
}

// One class through the interface of the given level (3: unicode texts).
bool readClass(IPluginFactory3* factory, int level, int32_t index, ClassRecord& record)
{
    if (level == 3) {
        // The structure is zeroed before the call, so a field the factory leaves alone reads as
        // empty or 0.
        PClassInfoW c{};
        if (factory->lpVtbl->getClassInfoUnicode(factory, index, &c) != kResultOk)
            return false;
        fillCommon(record, c);
        fillExtra(record, c);
        record.name = utf8FromUtf16(c.name, std::size(c.name));
        record.vendor = utf8FromUtf16(c.vendor, std::size(c.vendor));
        record.version = utf8FromUtf16(c.version, std::size(c.version));
        record.sdkVersion = utf8FromUtf16(c.sdkVersion, std::size(c.sdkVersion));
    } else if (level == 2) {
        PClassInfo2 c{};
        // The pointer has the IPluginFactory3 type at this level too, but only the nested factory2
        // part of the table is used, since nothing beyond it has been offered.
        if (factory->lpVtbl->factory2.getClassInfo2(factory, index, &c) != kResultOk)
            return false;
        fillCommon(record, c);
        fillExtra(record, c);
        record.name = fieldText(c.name);
        record.vendor = fieldText(c.vendor);
        record.version = fieldText(c.version);
        record.sdkVersion = fieldText(c.sdkVersion);
    } else {
        // The basic record has no vendor, version or SDK version. Those strings stay empty here,
        // and describeFactory then fills in the factory's vendor.
        PClassInfo c{};
        if (factory->lpVtbl->factory2.factory.getClassInfo(factory, index, &c) != kResultOk)
            return false;
        fillCommon(record, c);
        record.name = fieldText(c.name);
    }
    return true;
}

} // namespace

std::string utf8FromUtf16(const TChar* text, size_t capacity)
{
    std::string out;
    for (size_t i = 0; i < capacity && text[i] != 0; ++i) {
        uint32_t code = text[i];
        // A high surrogate counts only with a low one right after it inside the field; the
        // capacity test comes first so that the last unit never reads past the end. D83D DE00
        // becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra increment skips the
        // second half.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD; // an unpaired surrogate
        }
        appendUtf8(out, code);
    }
    return out;
}

// Reads exactly 16 bytes. Only the first eight depend on the platform: 00 11 22 33 44 55 66 77
// reads as 33221100 55447766 in the COM layout and as 00112233 44556677 otherwise. An identifier
// stored in its platform's own layout therefore prints alike on both.
std::string uidText(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    uint32_t words[4];
    if (vst3ComPlatform) {
        // COM GUID layout: a little-endian 32-bit word, two little-endian 16-bit halves.
        words[0] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        words[1] = (uint32_t(b[4]) | uint32_t(b[5]) << 8) << 16 | uint32_t(b[6]) | uint32_t(b[7]) << 8;
    } else {
        words[0] = bigEndianWord(b);
        words[1] = bigEndianWord(b + 4);
    }
    words[2] = bigEndianWord(b + 8);
    words[3] = bigEndianWord(b + 12);
    // 32 digits and the terminator.
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", words[0], words[1], words[2], words[3]);
    return text;
}

bool describeFactory(IPluginFactory3* factory, FactoryRecord& out, std::string& error)
{
    // Only this innermost table is used until queryInterface has confirmed a newer interface, so a
    // factory that offers just the basic one can be passed under the IPluginFactory3 type.
    const IPluginFactoryVtbl* f = &factory->lpVtbl->factory2.factory;
    PFactoryInfo info{};
    if (f->getFactoryInfo(factory, &info) != kResultOk) {
        error = "the factory refuses its information";
        return false;
    }
    // The old contents go only after the factory information has been read; if that call fails,
    // out is left as it was.
    out = FactoryRecord{};
    out.vendor = fieldText(info.vendor);
    out.url = fieldText(info.url);
    out.email = fieldText(info.email);
    out.flags = info.flags;

    // The richest class information the factory offers, as a host reads it:
    // the unicode texts through IPluginFactory3, else IPluginFactory2's.
    FUnknown* richer = nullptr;
    int level = 1;
    // The newest interface is asked for first and the loop stops at the first success, so at most
    // one extra reference is held. If neither is offered, richer stays null and level stays 1.
    for (auto [iid, offered] : {std::pair{&Steinberg_IPluginFactory3_iid, 3}, {&Steinberg_IPluginFactory2_iid, 2}}) {
        void* obj = nullptr;
        if (f->unknown.queryInterface(factory, iid->data(), &obj) == kResultOk && obj != nullptr) {
            richer = static_cast<FUnknown*>(obj);
            level = offered;
            break;
        }
    }
    const int32_t count = f->countClasses(factory);
    bool refused = false;
    // A count of zero or less gives an empty class list, which is still a success.
    for (int32_t index = 0; index < count && !refused; ++index) {
        ClassRecord record;
        refused = !readClass(richer != nullptr ? reinterpret_cast<IPluginFactory3*>(richer) : factory, level, index, record);
        if (record.vendor.empty())
            record.vendor = out.vendor; // an empty class vendor means the factory's
        // The record is added even when its class was refused; the error text below relies on
        // that.
        out.classes.push_back(record);
    }
    // queryInterface handed over a reference, which is given back before the refusal is checked so
    // that both outcomes release it.
    if (richer != nullptr)
        richer->lpVtbl->release(richer);
    if (refused) {
        // The refused record is the last one in the list, so its index is the size less one: a
        // refusal at index 2 leaves three records and names class 2.
        error = "the factory refuses the information of class " + std::to_string(out.classes.size() - 1);
        return false;
    }
    return true;
}

// Fills one record per index in the controller's order and stops at the first refusal, which
// leaves the parameters read before it in out.
bool describeParameters(IEditController* controller, std::vector<ParameterRecord>& out, std::string& error)
{
    const IEditControllerVtbl* c = controller->lpVtbl;
    out.clear();
    const int32_t count = c->getParameterCount(controller);
    for (int32_t index = 0; index < count; ++index) {
        ParameterInfo info{};
        if (c->getParameterInfo(controller, index, &info) != kResultOk) {
            error = "the controller refuses the information of parameter " + std::to_string(index);
            return false;
        }
        ParameterRecord p;
        p.id = info.id;
        p.title = utf8FromUtf16(info.title, 128);
        p.shortTitle = utf8FromUtf16(info.shortTitle, 128);
        p.units = utf8FromUtf16(info.units, 128);
        p.stepCount = info.stepCount;
        p.defaultNormalized = info.defaultNormalizedValue;
        p.unitId = info.unitId;
        p.flags = info.flags;
        // The controller does the conversion itself, so these are the plain values at the
        // normalized ends 0 and 1, whatever curve lies between them.
        p.minPlain = c->normalizedParamToPlain(controller, info.id, 0.0);
        p.maxPlain = c->normalizedParamToPlain(controller, info.id, 1.0);
        p.defaultPlain = c->normalizedParamToPlain(controller, info.id, info.defaultNormalizedValue);
        // The texts the module shows for them, which a host may read the range from.
        auto textOf = [&](ParamValue normalized) {
            // A refused text becomes an empty string and does not fail the parameter, unlike a
            // refusal of the parameter's information.
            String128 text{};
            return c->getParamStringByValue(controller, info.id, normalized, text) == kResultOk
                       ? utf8FromUtf16(text, 128)
                       : std::string();
        };
        p.defaultText = textOf(info.defaultNormalizedValue);
        p.minText = textOf(0.0);
        p.maxText = textOf(1.0);
        out.push_back(p);
    }
    return true;
}

// The object must be open when this is called and is left open, so a caller can add further
// members after these.
void writeModuleInfoMembers(JsonWriter& json, const std::string& moduleName, const FactoryRecord& factory)
{
    json.key("Name");
    json.string(moduleName);
    json.key("Version");
    // The module's version is that of the first class. front() needs a non-empty list, so a
    // factory without classes gets an empty version.
    json.string(factory.classes.empty() ? std::string() : factory.classes.front().version);
    json.key("Factory Info");
    json.beginObject();
    json.key("Vendor");
    json.string(factory.vendor);
    json.key("URL");
    json.string(factory.url);
    json.key("E-Mail");
    json.string(factory.email);
    json.key("Flags");
    json.beginObject();
    json.key("Unicode");
    json.boolean((factory.flags & kFactoryFlagUnicode) != 0);
    json.key("Classes Discardable");
    json.boolean((factory.flags & kFactoryFlagClassesDiscardable) != 0);
    json.key("Component Non Discardable");
    json.boolean((factory.flags & kFactoryFlagComponentNonDiscardable) != 0);
    json.endObject();
    json.endObject();
    json.key("Classes");
    json.beginArray();
    for (const ClassRecord& c : factory.classes) {
        json.beginObject();
        json.key("CID");
        json.string(uidText(c.cid.data()));
        json.key("Category");
        json.string(c.category);
        json.key("Name");
        json.string(c.name);
        json.key("Vendor");
        json.string(c.vendor);
        json.key("Version");
        json.string(c.version);
        json.key("SDKVersion");
        json.string(c.sdkVersion);
        const std::vector<std::string> parts = splitCategories(c.subCategories);
        // The key is written only when there are parts, so a class without subcategories has no
        // such member at all, whereas Snapshots below is written as an empty array.
        if (!parts.empty()) {
            json.key("Sub Categories");
            json.beginArray();
            for (const std::string& part : parts)
                json.string(part);
            json.endArray();
        }
        json.key("Class Flags");
        json.integer(c.classFlags);
        json.key("Cardinality");
        json.integer(c.cardinality);
        json.key("Snapshots");
        json.beginArray();
        json.endArray();
        json.endObject();
    }
    json.endArray();
}

// Like writeModuleInfoMembers, this adds to an object the caller keeps open. A list without
// parameters still gives the key with an empty array.
void writeParameters(JsonWriter& json, const std::vector<ParameterRecord>& parameters)
{
    json.key("Parameters");
    json.beginArray();
    for (const ParameterRecord& p : parameters) {
        json.beginObject();
        json.key("ID");
        json.integer(p.id);
        json.key("Title");
        json.string(p.title);
        json.key("Short Title");
        json.string(p.shortTitle);
        json.key("Units");
        json.string(p.units);
        json.key("Step Count");
        json.integer(p.stepCount);
        json.key("Default Normalized");
        json.number(p.defaultNormalized);
        json.key("Default Plain");
        json.number(p.defaultPlain);
        json.key("Default Text");
        json.string(p.defaultText);
        json.key("Minimum Plain");
        json.number(p.minPlain);
        json.key("Minimum Text");
        json.string(p.minText);
        json.key("Maximum Plain");
        json.number(p.maxPlain);
        json.key("Maximum Text");
        json.string(p.maxText);
        json.key("Unit ID");
        json.integer(p.unitId);
        json.key("Flags");
        json.integer(p.flags);
        json.endObject();
    }
    json.endArray();
}

std::string moduleInfoJson(const std::string& moduleName, const FactoryRecord& factory)
{
    JsonWriter json;
    json.beginObject();
    writeModuleInfoMembers(json, moduleName, factory);
    json.endObject();
    return json.text();
}
