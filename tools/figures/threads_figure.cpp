// The two threads that meet in the component and the one byte between them:
// a state load on the control thread waits for the lock, yielding; the audio
// thread only ever tries it once per block edge and goes on without it.
#include <string>
#include <vector>

#include "tools/figures/figures.h"
#include "tools/figures/svg.h"

namespace {

enum Row { controlRow, lockRow, audioRow };

struct Span {
    Row row;
    double t0, t1; // in the figure's time units, 0 to 100
    std::string label;
    std::string fill;
};

const std::string audioColour = "#dbe7fb", controlColour = "#fde2c4", plain = "#f4f4f4";

const std::vector<Span> spans = {
    // Audio thread: two process calls, each trying the lock at both block edges.
    {audioRow, 2, 14, "try: got it", audioColour},
    {audioRow, 14, 32, "filter the block", plain},
    {audioRow, 32, 44, "try: got it", audioColour},
    {audioRow, 50, 62, "try: busy", "#ffffff"},
    {audioRow, 62, 78, "filter the block", plain},
    {audioRow, 78, 98, "try: got it, take the load", audioColour},
    // Control thread: setState.
    {controlRow, 16, 38, "read the stream", plain},
    {controlRow, 38, 43, "busy", "#ffffff"},
    {controlRow, 43, 47, "yield", "#ffffff"},
    {controlRow, 47, 68, "got it: store the value", controlColour},
    {controlRow, 68, 76, "release", "#ffffff"},
    // Who holds the byte.
    {lockRow, 2, 14, "audio", audioColour},
    {lockRow, 32, 44, "audio", audioColour},
    {lockRow, 47, 68, "control", controlColour},
    {lockRow, 78, 98, "audio", audioColour},
};

} // namespace

std::string threadsFigure()
{
    const double width = 940, left = 160, plotW = 760, top = 60, rowH = 34, gap = 34;
    const double height = top + 3 * rowH + 2 * gap + 120;
    auto x = [&](double t) { return left + plotW * t / 100; };
    auto rowY = [&](Row row) { return top + static_cast<int>(row) * (rowH + gap); };

    Svg svg(width, height);
    svg.text(width / 2, 24, "Two threads, one byte: a state load while the audio thread processes", 15, "middle",
             "#222", true);
    const char* const rowNames[] = {"control thread", "syncLock (1 byte)", "audio thread"};
    const char* const rowNotes[] = {"setState: waits, yielding", "atomic exchange only", "process: never waits"};
    for (int row = 0; row < 3; ++row) {
        const double y = rowY(static_cast<Row>(row));
        svg.text(10, y + 15, rowNames[row], 12, "start", "#222", true);
        svg.text(10, y + 29, rowNotes[row], 10, "start", "#666");
        svg.line(left, y + rowH / 2, left + plotW, y + rowH / 2, "#ccc");
    }
    svg.rect(left, rowY(lockRow), plotW, rowH, "white", "#999");
    for (const Span& s : spans) {
        const double y = rowY(s.row);
        svg.rect(x(s.t0), y + 3, x(s.t1) - x(s.t0), rowH - 6, s.fill, "#777");
        svg.text((x(s.t0) + x(s.t1)) / 2, y + rowH / 2 + 4, s.label, 10, "middle");
    }
    // The exchanges that decide, as arrows onto the byte.
    for (double t : {2.0, 32.0, 78.0})
        svg.arrow(x(t) + 4, rowY(audioRow), x(t) + 4, rowY(lockRow) + rowH, "#1f5fbf");
    svg.arrow(x(50) + 4, rowY(audioRow), x(50) + 4, rowY(lockRow) + rowH, "#999", true);
    svg.arrow(x(38) + 4, rowY(controlRow) + rowH, x(38) + 4, rowY(lockRow), "#999", true);
    svg.arrow(x(47) + 4, rowY(controlRow) + rowH, x(47) + 4, rowY(lockRow), "#b35c00");
    svg.text(x(50), rowY(audioRow) + rowH + 16, "the queue's change goes to processorValues only;", 10, "start", "#666");
    svg.text(x(50), rowY(audioRow) + rowH + 30, "the next try that gets the lock reconciles", 10, "start", "#666");

    const double noteY = height - 46;
    svg.text(10, noteY, "Each block edge tries once: exchange 1 into the byte; 0 back means this call holds it, "
                        "1 means go on without it.", 11);
    svg.text(10, noteY + 16, "The control side waits: exchange, yield, exchange again. It holds the byte only to "
                             "copy one value and set the flags;", 11);
    svg.text(10, noteY + 32, "the stream is read before and written after. Releasing is an exchange of 0.", 11);
    return svg.finish();
}
