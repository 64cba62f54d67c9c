// The figures of docs/how-it-works.md, each an SVG text made from the code it
// shows: the glide from the component itself, the record layout from its
// declaration, the call sequence and the lock from the interface tables.
#pragma once

#include <string>

// The cutoff of a running component, sample by sample, through two host
// parameter queues. Empty, with error set, if the trace cannot be confirmed
// against the component's own output.
std::string glideFigure(std::string& error);
std::string layoutFigure();
std::string sequenceFigure();
std::string threadsFigure();
