// The component's record as the host sees it: three interface pointers that
// are the addresses of its first three fields, each field pointing to its
// constant function table. Offsets and slot counts come from the declarations.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "vst3/abi/processor.h"
#include "tools/figures/figures.h"
#include "vst3/plugin.h"
#include "tools/figures/svg.h"

namespace {

struct Field {
    const char* name;
    size_t offset, size;
};
// The # operator turns the member's name into the row's label while the same token feeds offsetof
// and sizeof, so a label and its numbers cannot come from different members.
#define QV_FIELD(name) Field{#name, offsetof(Plugin, name), sizeof(Plugin::name)}

// Rows are drawn in this order and two positions carry meaning: indices 0 to 2 must stay the
// interface pointers, and index 9 must stay syncLock, which gets a colour of its own. A field
// added to Plugin appears in the figure only once it is listed here.
const std::vector<Field> fields = {
    QV_FIELD(vtblIComponent), QV_FIELD(vtblIAudioProcessor), QV_FIELD(vtblIProcessContextRequirements),
    QV_FIELD(refCount), QV_FIELD(context), QV_FIELD(engine), QV_FIELD(sampleRate), QV_FIELD(processorValues),
    QV_FIELD(syncValues), QV_FIELD(syncLock), QV_FIELD(stateSynced), QV_FIELD(stateLoaded),
    QV_FIELD(inputChannels), QV_FIELD(outputChannels), QV_FIELD(busesActive), QV_FIELD(inputBusActive),
    QV_FIELD(outputBusActive), QV_FIELD(engineMemory), QV_FIELD(stateStream),
};
#undef QV_FIELD

const char* const componentSlots[] = {"queryInterface", "addRef", "release", "initialize", "terminate",
                                      "getControllerClassId", "setIoMode", "getBusCount", "getBusInfo",
                                      "getRoutingInfo", "activateBus", "setActive", "setState", "getState"};
const char* const processorSlots[] = {"queryInterface", "addRef", "release", "setBusArrangements",
                                      "getBusArrangement", "canProcessSampleSize", "getLatencySamples",
                                      "setupProcessing", "setProcessing", "process", "getTailSamples"};
const char* const requirementsSlots[] = {"queryInterface", "addRef", "release", "getProcessContextRequirements"};
// Each slot is one function pointer, so a table's byte size fixes its slot count: 14 names must
// fill IComponentVtbl exactly. The asserts catch a missing or extra name, but not two names in the
// wrong order.
static_assert(std::size(componentSlots) * sizeof(void*) == sizeof(IComponentVtbl));
static_assert(std::size(processorSlots) * sizeof(void*) == sizeof(IAudioProcessorVtbl));
static_assert(std::size(requirementsSlots) * sizeof(void*) == sizeof(IProcessContextRequirementsVtbl));

struct Table {
    const char* name;
    const char* const* slots;
    size_t count;
    const char* highlight; // the slot the figure follows, or null
};

} // namespace

std::string layoutFigure()
{
    const double width = 930, rowH = 19, top = 70;
    const double recX = 320, recW = 250, tabX = 660, tabW = 250;
    // Same order as the first three fields, because the drawing loop uses one index for both the
    // table and the record row its arrow leaves from.
    const Table tables[] = {
        {"pluginVtblIComponent", componentSlots, std::size(componentSlots), nullptr},
        {"pluginVtblIAudioProcessor", processorSlots, std::size(processorSlots), "process"},
        {"pluginVtblIProcessContextRequirements", requirementsSlots, std::size(requirementsSlots), nullptr},
    };
    // Each table takes its slots plus one spare row, 15 units each, and a gap of 16: 14, 11 and 4
    // slots give 241 + 196 + 91 = 528. The drawing loop advances ty by the same step, so the two
    // must change together.
    double tablesH = 0;
    for (const Table& t : tables)
        tablesH += (t.count + 1) * 15 + 16;
    // The notes start below the taller column: the 19 rows end at 70 + 361 = 431 and the tables at
    // 598, so noteY is 618. The last note then sits at 678 in a height of 698.
    const double noteY = std::max(top + fields.size() * rowH, top + tablesH) + 20;
    const double height = noteY + 80;
    Svg svg(width, height);
    svg.text(width / 2, 24, "The component's record: interface pointers are addresses of its first fields", 15,
             "middle", "#222", true);
    svg.text(recX + recW / 2, top - 12, "Plugin, one heap block of " + std::to_string(sizeof(Plugin)) + " bytes", 12,
             "middle", "#222", true);

    // The record, one row per field, with its byte offset.
    for (size_t i = 0; i < fields.size(); ++i) {
        const double y = top + i * rowH;
        const bool table = i < 3;
        svg.rect(recX, y, recW, rowH, table ? "#dbe7fb" : (i == 9 ? "#fde2c4" : "#f6f6f6"), "#777");
        svg.text(recX - 8, y + 14, std::string("+").append(std::to_string(fields[i].offset)), 11, "end", "#555", false, true);
        svg.text(recX + 8, y + 14, fields[i].name, 11, "start", "#222", table, true);
        svg.text(recX + recW - 6, y + 14, std::to_string(fields[i].size) + " B", 10, "end", "#777");
    }

    // What the host holds: three pointers into the same block.
    const char* const held[] = {"IComponent*", "IAudioProcessor*", "IProcessContextRequirements*"};
    for (size_t i = 0; i < 3; ++i) {
        const double y = top + i * rowH + rowH / 2;
        svg.text(10, y + 4, held[i], 11, "start", "#1f5fbf", true, true);
        svg.arrow(205, y, recX - 48, y, "#1f5fbf");
    }
    svg.text(10, top - 12, "the host holds", 12, "start", "#1f5fbf", true);
    // process() is called with the second pointer and steps back one pointer.
    svg.arrow(recX - 40, top + 1.5 * rowH, recX - 40, top + 0.5 * rowH + 2, "#b35c00");
    // The number comes from offsetof, so it is 8 where pointers are 8 bytes. The arrow beside it
    // climbs from the middle of row 1 to just below the middle of row 0.
    svg.text(recX - 44, top + 1.5 * rowH + 14, std::string("self - ").append(std::to_string(offsetof(Plugin, vtblIAudioProcessor))), 9.5, "end", "#b35c00", false, true);

    // The tables, each reached from its field.
    double ty = top;
    for (size_t t = 0; t < 3; ++t) {
        const Table& table = tables[t];
        svg.text(tabX, ty - 4, table.name, 11, "start", "#222", true, true);
        for (size_t s = 0; s < table.count; ++s) {
            const double y = ty + s * 15;
            // The null check must come first, since a std::string cannot be compared with a null
            // pointer. Wrapping the slot name in std::string compares characters; two const char*
            // would compare addresses.
            const bool hot = table.highlight && std::string(table.slots[s]) == table.highlight;
            // Slots 0 to 2 are the queryInterface, addRef and release that open each table, and
            // grey wins over the highlight: a highlighted name among them would show only as bold
            // text.
            svg.rect(tabX, y, tabW, 15, s < 3 ? "#eeeeee" : (hot ? "#fde2c4" : "white"), "#999");
            svg.text(tabX + 6, y + 11, std::to_string(s) + "  " + table.slots[s], 10, "start", "#222", hot, true);
        }
        // Runs from the right edge of record row t, at mid-height, to the middle of the table's
        // slot 0, because the field holds the address of the table's start.
        svg.arrow(recX + recW, top + t * rowH + rowH / 2, tabX - 2, ty + 7, "#555");
        ty += (table.count + 1) * 15 + 16;
    }

    // The step back: process() gets the IAudioProcessor pointer and finds the record one pointer before it.
    svg.text(10, noteY, "A call through a later interface steps back to the record:", 12, "start", "#222",
             true);
    // The offset is computed but "1 pointer" is fixed text, true while vtblIAudioProcessor
    // directly follows the first pointer. The next note depends on the field order in the same
    // way.
    svg.text(10, noteY + 20,
             "process(self) with self = record + " + std::to_string(offsetof(Plugin, vtblIAudioProcessor)) +
                 "  ->  record = self - 1 pointer", 12, "start", "#b35c00", false, true);
    svg.text(10, noteY + 40,
             "getProcessContextRequirements(self) with self = record + " +
                 std::to_string(offsetof(Plugin, vtblIProcessContextRequirements)) + "  ->  record = self - 2 pointers",
             12, "start", "#555", false, true);
    svg.text(10, noteY + 60, "All three share refCount: addRef and release through any of them count once.", 12,
             "start", "#555");
    return svg.finish();
}
