// Cutoff automation: a text file of "time_seconds cutoff_hz" points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AutomationPoint {
    double timeSeconds;
    double cutoffHz;
    int line; // where it stands in the file, from 1
};

// One point per line, times not decreasing, cutoffs from 20 to 20000 Hz;
// blank lines and text after '#' are ignored. False with a reason that names
// the line.
bool parseAutomation(const std::string& text, std::vector<AutomationPoint>& points, std::string& error);

// The file read, each read checked (a read error is an error, never a
// shorter file) and bounded at 64 MiB, then parsed; false with a reason that
// names the file.
bool readAutomation(const std::string& path, std::vector<AutomationPoint>& points, std::string& error);

// A point at a sample of the rendered signal.
struct SamplePoint {
    int64_t sample;
    double cutoffHz;
    int line;
    double normalized = 0; // as the plug-in's host sends it, filled in before the render
};

// The sample each point falls on (time × rate, rounded to the nearest sample).
std::vector<SamplePoint> pointsAtSamples(const std::vector<AutomationPoint>& points, double sampleRate);
