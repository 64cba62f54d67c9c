// What a host does with the module, from loading its file to processing and
// back: one arrow per call, in order, on the lifelines of the objects involved.
#include <string>
#include <vector>

#include "tools/figures/figures.h"
#include "tools/figures/svg.h"

namespace {

// The values are used as numbers: they index laneNames and set the column, so this order is the
// order from left to right. The two host threads must come first, because the box colour is chosen
// by lane <= audio.
enum Lane { control, audio, exports, factory, component, controller };
constexpr int laneCount = 6;
const char* const laneNames[laneCount] = {"host: control thread", "host: audio thread", "module exports",
                                          "factory (static)", "component (Plugin)", "controller"};

struct Call {
    Lane from, to;
    std::string label;
    std::string answer; // shown on a dashed arrow back, if any
};
struct Phase {
    std::string name;
    std::vector<Call> calls;
};

// Position in these lists is position down the page. The answers are plain text: "record + 8" is
// the second interface pointer where pointers are 8 bytes. The two releases of the component in
// the last phase pair with the references from createInstance and queryInterface.
const std::vector<Phase> phases = {
    {"load",
     {{control, exports, "dlopen(Contents/x86_64-linux/qvfx_hipass.so)", ""},
      {control, exports, "ModuleEntry(handle): dladdr, realpath -> bindir, datadir", "true"},
      {control, exports, "GetPluginFactory()", "&factory"},
      {control, factory, "queryInterface(IPluginFactory3), countClasses()", "2"},
      {control, factory, "getFactoryInfo, getClassInfoUnicode(0), (1)", ""}}},
    {"create",
     {{control, factory, "createInstance(component class, IComponent)", "record (malloc)"},
      {control, component, "initialize(host context): engine and values at defaults", ""},
      {control, component, "getControllerClassId(cid)", ""},
      {control, factory, "createInstance(controller class, IEditController)", "record (malloc)"},
      {control, controller, "initialize(host context), setComponentHandler", ""},
      {control, component, "getState(stream): 4 bytes, the cutoff", ""},
      {control, controller, "setComponentState(stream)", ""}}},
    {"set up",
     {{control, component, "queryInterface(IAudioProcessor)", "record + 8"},
      {control, component, "setBusArrangements(mono, mono), setupProcessing(rate)", ""},
      {control, component, "activateBus(in, out), setActive(true): engine bound and reset", ""},
      {control, component, "setProcessing(true): nothing to start", "kNotImplemented"}}},
    {"process",
     {{audio, component, "process(data): try lock, offset-0 points, filter, last points", "kResultOk"},
      {audio, component, "process(data) ... every block", ""},
      {control, component, "getState / setState while processing: wait for the lock", ""}}},
    {"unload",
     {{control, component, "setProcessing(false)", "kNotImplemented"},
      {control, component, "setActive(false), terminate(), release() x2", "0: freed"},
      {control, controller, "terminate(), release()", "0: freed"},
      {control, exports, "ModuleExit(): last exit frees the paths; dlclose", "false"}}},
};

} // namespace

std::string sequenceFigure()
{
    const double laneW = 148, left = 70, top = 70, rowH = 27, phaseGap = 14;
    // Svg takes its size at construction, so the rows are counted before anything is drawn: 23
    // calls in 5 phases give a height of 70 + 621 + 70 + 40 = 801.
    size_t rows = 0;
    for (const Phase& p : phases)
        rows += p.calls.size();
    const double width = left + laneW * laneCount + 10;
    const double height = top + rows * rowH + phases.size() * phaseGap + 40;
    // The centre of a lane's column: control is at 70 + 74 = 144, component, lane 4, at 70 + 592 +
    // 74 = 736.
    auto laneX = [&](Lane lane) { return left + laneW * static_cast<int>(lane) + laneW / 2; };

    Svg svg(width, height);
    svg.text(width / 2, 22, "From dlopen to process: the calls a host makes, in order", 15, "middle", "#222", true);
    for (int lane = 0; lane < laneCount; ++lane) {
        const double x = laneX(static_cast<Lane>(lane));
        svg.rect(x - laneW / 2 + 6, top - 34, laneW - 12, 24, lane <= static_cast<int>(audio) ? "#dbe7fb" : "#fde2c4", "#777");
        svg.text(x, top - 18, laneNames[lane], 11, "middle", "#222", true);
        // The lifelines are written before the calls because later SVG elements paint over earlier
        // ones.
        svg.line(x, top - 10, x, height - 20, "#aaa", 1, true);
    }
    double y = top + 8;
    for (const Phase& phase : phases) {
        svg.text(8, y + 10, phase.name, 12, "start", "#b35c00", true);
        for (const Call& call : phase.calls) {
            const double x1 = laneX(call.from), x2 = laneX(call.to);
            svg.arrow(x1, y + 8, x2, y + 8);
            // The label starts just right of the caller's lifeline, which assumes a call that
            // points to the right. A call to a lower lane would need its label and answer placed
            // the other way round.
            svg.text(x1 + 6, y + 3, call.label, 10.5);
            if (!call.answer.empty()) {
                // Only a stub of 60 units, not a full arrow back: the answer's text ends just left
                // of it and shares the row with the call.
                svg.arrow(x2, y + 15, x2 - 60, y + 15, "#777", true);
                svg.text(x2 - 64, y + 19, call.answer, 9.5, "end", "#777");
            }
            y += rowH;
        }
        // By now y has moved past the phase's last call, so the separator falls between that row
        // and the next phase.
        svg.line(left - 60, y - 4, width - 10, y - 4, "#eee");
        y += phaseGap;
    }
    return svg.finish();
}
