// The glide as a host causes it: a component made by the module's own factory
// gets blocks with parameter queues; the cutoff inside each block is replayed
// sample by sample on a copy of its engine and accepted only when the replay
// gives the component's output to the bit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "vst3/abi/factory.h"
#include "vst3/abi/processor.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "tools/figures/figures.h"
#include "dsp/float_env.h"
#include "vst3/ids.h"
#include "host/parameter_changes.h"
#include "vst3/plugin.h"
#include "host/process_block.h"
#include "tools/figures/svg.h"
#include "vst3/parameter_info.h"

// Called directly as a linked function, so no bundle has to be found or loaded to draw the figure.
extern "C" IPluginFactory3* GetPluginFactory();

namespace {

constexpr float sampleRate = 48000.0f;
// Twelve blocks of 512 are 6144 samples, 128 ms at 48 kHz; the time axis is scaled to exactly this
// length.
constexpr int32_t blockSize = 512;
constexpr int32_t blockCount = 12;

// The offset counts samples from the start of its block: {6, 300} lies at sample 6 * 512 + 300 =
// 3372, or 70.25 ms.
struct QueuePoint {
    int32_t block, offset;
    double hz;
};
// One change at the start of block 1; two later in block 6, of which only the last counts.
const std::vector<QueuePoint> queuePoints = {{1, 0, 5000.0}, {6, 100, 2000.0}, {6, 300, 250.0}};

double normalizedOf(double hz) { return paramPlainToNormalized(parameterInData[parameterCutoff], hz); }

// Callers pass a frequency through normalizedOf and then through here, because the round trip and
// the narrowing to float can change its last bits. Both the replay and the search for used points
// compare exactly, so the plain Hz value will not do.
float plainOf(double normalized)
{
    const ParamDescriptor& entry = parameterInData[parameterCutoff];
    return static_cast<float>(paramConstrainPlain(entry, paramNormalizedToPlain(entry, normalized)));
}

// Both vectors grow together and hold confirmed blocks only, so index n is sample n of the whole
// run in each.
struct Trace {
    std::vector<float> cutoff, goal; // per sample
};

// The engine copy stepped one sample at a time toward goal; true when its
// output equals the component's, bit for bit.
bool replay(Engine engine, float goal, const std::vector<float>& in, const std::vector<float>& out, Trace& trace)
{
    const FloatControl entry = enterFloatBlockMode(); // subnormals flushed, as in the process call
    // The engine came in by value, so a candidate that fails leaves the caller's snapshot
    // untouched for the next one. The goal is set once, ahead of the first sample, and holds for
    // the whole block.
    engineSetParameter(engine, parameterCutoff, goal);
    Trace part;
    bool same = true;
    for (size_t i = 0; i < in.size(); ++i) {
        float y = 0;
        engineProcess(engine, &in[i], &y, 1);
        // Comparing bit patterns tells -0.0 from 0.0 and lets identical NaNs match, which == on
        // floats would not.
        same = same && std::bit_cast<uint32_t>(y) == std::bit_cast<uint32_t>(out[i]);
        // Read after the sample has been processed, so the entry is the cutoff at that sample's
        // end; the plot places it there too.
        part.cutoff.push_back(engine.design.cutoff_now);
        part.goal.push_back(engine.design.cutoff_goal);
    }
    leaveFloatBlockMode(entry);
    // Samples are gathered in part first and appended only on a match, so a rejected candidate
    // leaves nothing in the trace.
    if (same) {
        trace.cutoff.insert(trace.cutoff.end(), part.cutoff.begin(), part.cutoff.end());
        trace.goal.insert(trace.goal.end(), part.goal.begin(), part.goal.end());
    }
    return same;
}

// Plays the host in its usual order: create, initialize, set up, activate buses, activate,
// process. An unconfirmed block ends the loop but still passes through the teardown below; the
// early return happens before there is anything to release.
bool runComponent(Trace& trace, std::string& error)
{
    IPluginFactory3* factory = GetPluginFactory();
    void* obj = nullptr;
    if (factory->lpVtbl->factory2.factory.createInstance(factory, dataPluginCID.data(),
                                                         Steinberg_Vst_IComponent_iid.data(), &obj) != kResultOk) {
        error = "the factory made no component";
        return false;
    }
    auto* component = static_cast<IComponent*>(obj);
    static FUnknown hostContext = {nullptr};
    component->lpVtbl->base.initialize(component, &hostContext);
    // The query adds a reference of its own, which is why the teardown releases both the processor
    // and the component.
    component->lpVtbl->base.unknown.queryInterface(component, Steinberg_Vst_IAudioProcessor_iid.data(), &obj);
    auto* processor = static_cast<IAudioProcessor*>(obj);
    ProcessSetup setup{kRealtime, kSample32, blockSize, sampleRate};
    processor->lpVtbl->setupProcessing(processor, &setup);
    component->lpVtbl->activateBus(component, kAudio, kInput, 0, 1);
    component->lpVtbl->activateBus(component, kAudio, kOutput, 0, 1);
    component->lpVtbl->setActive(component, 1);
    const Plugin* record = reinterpret_cast<const Plugin*>(component); // IComponent is the record's start

    uint32_t seed = 1;
    bool confirmed = true;
    for (int32_t block = 0; block < blockCount && confirmed; ++block) {
        std::vector<float> in(blockSize), out(blockSize);
        for (float& x : in) {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly; dividing by 2^23 and subtracting 1 gives [-1,
            // 1). For example, 12582912 becomes 1.5 - 1 = 0.5. The seed lives outside the block
            // loop, so the noise runs on from block to block.
            x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        }
        ParameterChanges changes;
        std::vector<std::pair<int32_t, ParamValue>> points;
        // The goal already held comes first, then each point of this block. Block 6 thus tries the
        // old target, then 2000 Hz, then 250 Hz, and the first that reproduces the output wins.
        std::vector<float> candidates = {record->engine.design.cutoff_goal};
        for (const QueuePoint& p : queuePoints) {
            if (p.block == block) {
                points.push_back({p.offset, normalizedOf(p.hz)});
                candidates.push_back(plainOf(normalizedOf(p.hz)));
            }
        }
        if (!points.empty())
            changes.add(cutoffParameter.id, points);
        // Copied before the process call, which advances the live engine; a replay from any later
        // state would start in the wrong place.
        const Engine before = record->engine;
        MonoBlock data(in.data(), out.data(), blockSize, changes.changes());
        processor->lpVtbl->process(processor, &data.data);
        confirmed = false;
        for (float goal : candidates)
            if (!confirmed)
                confirmed = replay(before, goal, in, out, trace);
        if (!confirmed)
            error = "no cutoff target reproduces the component's output in block " + std::to_string(block);
    }
    component->lpVtbl->setActive(component, 0);
    processor->lpVtbl->unknown.release(processor);
    component->lpVtbl->base.terminate(component);
    component->lpVtbl->base.unknown.release(component);
    return confirmed;
}

std::string hz(double value) { return std::to_string(static_cast<int>(std::lround(value))) + " Hz"; }

} // namespace

std::string glideFigure(std::string& error)
{
    Trace trace;
    if (!runComponent(trace, error))
        return {};
    const double width = 860, height = 490, left = 70, top = 60, plotW = 740, plotH = 330;
    const double msTotal = 1000.0 * blockSize * blockCount / sampleRate;
    auto x = [&](double ms) { return left + plotW * ms / msTotal; };
    // Logarithmic over two decades: 1000 Hz gives 60 + 330 * (1 - 0.5) = 225, halfway down.
    // Frequencies outside 100 Hz to 10 kHz would fall outside the frame.
    auto y = [&](double f) { return top + plotH * (1 - (std::log10(f) - 2) / 2); }; // 100 Hz .. 10 kHz
    auto msOf = [&](double sample) { return 1000.0 * sample / sampleRate; };

    Svg svg(width, height);
    svg.text(width / 2, 24, "A cutoff change from the host's queue to the glide (48 kHz, blocks of 512 samples)", 15,
             "middle", "#222", true);
    for (double f : {100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0}) {
        svg.line(left, y(f), left + plotW, y(f), "#e4e4e4");
        svg.text(left - 6, y(f) + 4, f >= 1000 ? std::to_string(static_cast<int>(f / 1000)) + " kHz" : hz(f), 11,
                 "end");
    }
    // Runs one past the last block to draw the closing border at 128 ms, which gets a time but no
    // block number.
    for (int32_t block = 0; block <= blockCount; ++block) {
        const double bx = x(msOf(block * blockSize));
        svg.line(bx, top, bx, top + plotH, "#bbb", 1, true);
        if (block < blockCount)
            svg.text(bx + 3, top + 12, std::to_string(block), 10, "start", "#888");
        if (block % 2 == 0)
            svg.text(bx, top + plotH + 16, svgNumber(msOf(block * blockSize)) + " ms", 10, "middle");
    }
    svg.text(left + 3, top - 4, "block", 10, "start", "#888");
    svg.line(left, top, left, top + plotH, "#333");
    svg.line(left, top + plotH, left + plotW, top + plotH, "#333");

    std::vector<std::pair<double, double>> goal, cutoff;
    // Two goal points per sample make a staircase, so a new target shows as a vertical step. The
    // cutoff gets one point, at the sample's end.
    for (size_t n = 0; n < trace.cutoff.size(); ++n) {
        const double t0 = msOf(static_cast<double>(n)), t1 = msOf(static_cast<double>(n + 1));
        goal.push_back({x(t0), y(trace.goal[n])});
        goal.push_back({x(t1), y(trace.goal[n])});
        cutoff.push_back({x(t1), y(trace.cutoff[n])});
    }
    svg.polyline(goal, "#e08a1e", 1.5);
    svg.polyline(cutoff, "#1f5fbf", 2.2);

    // Text on a white ground, so that no line of the plot runs through it.
    auto label = [&svg](double lx, double ly, const std::string& text, const std::string& anchor,
                        const std::string& fill) {
        // The width is an estimate of 5.6 units per character at size 11, plus 4 of margin: 20
        // characters give 116. The ground is drawn before its text, and labels come after the
        // curves, so they cover them.
        const double w = 5.6 * static_cast<double>(text.size()) + 4;
        const double left = anchor == "end" ? lx - w + 3 : lx - 3;
        svg.rect(left, ly - 11, w, 15, "white", "white");
        svg.text(lx, ly, text, 11, anchor, fill);
    };
    // The queue points where the host put them, filled when the component used them.
    for (const QueuePoint& p : queuePoints) {
        const double px = x(msOf(p.block * blockSize + p.offset)), py = y(p.hz);
        const float target = plainOf(normalizedOf(p.hz));
        // The match is by value over the whole run, so each queue point needs a target of its own
        // for the marks to tell them apart.
        const bool used = std::find(trace.goal.begin(), trace.goal.end(), target) != trace.goal.end();
        svg.circle(px, py, 5, used ? "#e08a1e" : "white", "#e08a1e");
        const std::string where = "offset " + std::to_string(p.offset) + " in block " + std::to_string(p.block);
        if (!used)
            label(px - 9, py + 4, where + ": not the last, not used", "end", "#666");
        else if (p.offset == 0)
            label(px + 8, py - 10, where + ": the target before the block is filtered", "start", "#222");
        else
            label(px + 8, py + 16, where + ", the last point: the target after the block", "start", "#222");
    }
    // Each glide: from the sample whose target moved to the sample that lands on it.
    double labelY = y(1300);
    for (size_t n = 1; n < trace.goal.size(); ++n) {
        // Only a sample whose target differs from the one before starts a glide; a change in block
        // 1 is found at n = 512, 10.67 ms.
        if (trace.goal[n] == trace.goal[n - 1])
            continue;
        size_t land = n;
        // Exact equality can end this search because the glide snaps onto its target. If the run
        // ends before that, the glide gets neither mark nor label.
        while (land < trace.cutoff.size() && trace.cutoff[land] != trace.goal[n])
            ++land;
        if (land == trace.cutoff.size())
            continue;
        const double start = msOf(static_cast<double>(n)), end = msOf(static_cast<double>(land + 1));
        svg.line(x(end), top + plotH - 40, x(end), top + plotH, "#1f5fbf", 1);
        label(x(start) + 12, labelY, "glide from " + svgNumber(start) + " ms: on " + hz(trace.goal[n]) + " at " +
              svgNumber(end) + " ms, " + svgNumber(end - start) + " ms later", "start", "#1f5fbf");
        // The first label sits at the height of 1300 Hz, later ones at 140 Hz, which keeps the
        // second from covering the first.
        labelY = y(140);
    }
    svg.text(left + plotW, top + plotH + 32, "a one-pole glide with a 5 ms time constant; it snaps onto the target "
             "within 0.1 %", 11, "end", "#1f5fbf");
    // The legend is laid out by hand with fixed offsets from the left edge; a longer text means
    // moving the entries to its right.
    const double ly = height - 28;
    svg.line(left, ly, left + 30, ly, "#e08a1e", 1.5);
    svg.text(left + 36, ly + 4, "target (the engine's cutoff goal)", 11);
    svg.line(left + 225, ly, left + 255, ly, "#1f5fbf", 2.2);
    svg.text(left + 261, ly + 4, "glided cutoff, sample by sample", 11);
    svg.line(left + 445, ly - 8, left + 445, ly + 6, "#1f5fbf", 1);
    svg.text(left + 453, ly + 4, "a glide lands on its target", 11);
    svg.circle(left + 610, ly, 5, "#e08a1e", "#e08a1e");
    svg.circle(left + 626, ly, 5, "white", "#e08a1e");
    svg.text(left + 636, ly + 4, "queue points: used, not", 11);
    return svg.finish();
}
